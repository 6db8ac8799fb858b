// The account page. It talks to /account/api with the session cookie the sign-in sets;
// every request that changes something carries the session's CSRF token in a header.
"use strict";

const api = "/account/api";
let csrfToken = "";
let accountEmail = "";

const $ = (id) => document.getElementById(id);

function showStatus(text) {
  $("page-status").textContent = text;
}

function when(iso) {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) || date.getTime() === 0 ? "unknown" : date.toLocaleString();
}

// Sends a request; resolves to { ok, status, body } and never throws, so that every
// failure ends as a sentence on the page.
async function call(method, path, body) {
  const headers = {};
  if (method !== "GET") headers["X-CSRF-Token"] = csrfToken;
  if (body !== undefined) headers["Content-Type"] = "application/json";
  let response;
  try {
    response = await fetch(api + path, {
      method,
      headers,
      credentials: "same-origin",
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch (error) {
    return { ok: false, status: 0, body: { detail: "The service cannot be reached. Check your connection and try again." } };
  }
  let parsed = {};
  if (response.status !== 204) {
    try {
      parsed = await response.json();
    } catch (error) {
      parsed = {};
    }
  }
  if (response.status === 401 && path !== "/sign-in") {
    showSignIn("Your session has ended. Please sign in again.");
  }
  if (!response.ok && !parsed.detail) parsed.detail = "The request failed. Please try again.";
  return { ok: response.ok, status: response.status, body: parsed };
}

// Clears the form's messages, then shows the reply's sentence next to the field it names
// (or the form's first field).
function clearErrors(form) {
  for (const input of form.querySelectorAll("input")) {
    input.removeAttribute("aria-invalid");
    $(input.id + "-error").textContent = "";
  }
}

function showError(form, reply, fieldIds) {
  const fieldId = fieldIds[reply.body.field] || Object.values(fieldIds)[0];
  const input = $(fieldId);
  input.setAttribute("aria-invalid", "true");
  $(fieldId + "-error").textContent = reply.body.detail;
  input.focus();
}

function setBusy(form, busy) {
  for (const button of form.querySelectorAll("button")) button.disabled = busy;
}

function showSignIn(message) {
  csrfToken = "";
  $("account").hidden = true;
  $("sign-out").hidden = true;
  $("sign-in-section").hidden = false;
  showStatus(message || "");
  $("sign-in-email").focus();
}

function showAccount(state) {
  csrfToken = state.csrf_token;
  accountEmail = state.user.email;
  $("sign-in-section").hidden = true;
  $("account").hidden = false;
  $("sign-out").hidden = false;
  $("profile-email").replaceChildren(...breakableEmail(state.user.email));
  $("profile-plan").textContent = state.plan_label || "—";
  $("profile-name").value = state.user.name;
  showStatus("");
  loadSessions();
  loadDiagrams();
  loadDrive();
}

// An e-mail address as pieces that each start at its "@" or a dot, with a line-break
// opportunity between them: a long address wraps between its parts, not at a hyphen or in
// the middle of a word.
function breakableEmail(email) {
  const nodes = [];
  for (const part of email.split(/(?=[@.])/)) {
    if (nodes.length > 0) nodes.push(document.createElement("wbr"));
    nodes.push(element("span", "", part));
  }
  return nodes;
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function describedRow(title, detail) {
  const li = element("li");
  const what = element("div", "what");
  what.append(element("span", "", title), element("span", "when", detail));
  li.append(what);
  return li;
}

function showEmpty(list, text) {
  list.replaceChildren(element("li", "empty", text));
}

// A browser's session is labelled by its User-Agent header, a long string that also names the
// browsers it claims to resemble (Edge's names Chrome and Safari): the page shows the browser,
// looked for by its most specific name first, and the system.
function clientLabel(client) {
  if (!client) return "Unnamed program";
  if (!client.startsWith("Mozilla/")) return client;
  const browser = [["Edg/", "Edge"], ["OPR/", "Opera"], ["Firefox/", "Firefox"], ["Chrome/", "Chrome"],
    ["Version/", "Safari"]].find(([token]) => client.includes(token));
  const system = [["Android", "Android"], ["CrOS", "ChromeOS"], ["iPhone", "iOS"], ["iPad", "iOS"],
    ["Windows", "Windows"], ["Mac OS X", "macOS"], ["Linux", "Linux"]].find(([token]) => client.includes(token));
  if (!browser) return client;
  const version = client.split(browser[0])[1].split(/[ .]/)[0];
  return "Web browser: " + browser[1] + " " + version + (system ? " on " + system[1] : "");
}

async function loadSessions() {
  const reply = await call("GET", "/sessions");
  const list = $("sessions");
  $("sessions-error").textContent = reply.ok ? "" : reply.body.detail;
  if (!reply.ok) return;
  list.replaceChildren();
  for (const session of reply.body.sessions) {
    const li = describedRow(clientLabel(session.client),
      "Signed in " + when(session.created_at) + " · last used " + when(session.last_used_at));
    if (session.current) li.querySelector(".what span").append(element("span", "tag", "This session"));
    const button = element("button", "small", "Sign out");
    button.type = "button";
    button.setAttribute("aria-label", "Sign out " + (session.current ? "this session" : "the session of " + clientLabel(session.client)));
    button.addEventListener("click", async () => {
      button.disabled = true;
      const done = await call("DELETE", "/sessions/" + encodeURIComponent(session.id));
      if (done.ok && session.current) {
        showSignIn("You are signed out.");
      } else if (!done.ok) {
        $("sessions-error").textContent = done.body.detail;
        button.disabled = false;
      } else {
        loadSessions();
      }
    });
    li.append(button);
    list.append(li);
  }
}

async function loadHistory(diagram, li, button) {
  const reply = await call("GET", "/diagrams/" + encodeURIComponent(diagram.id) + "/revisions");
  if (!reply.ok) {
    $("diagrams-error").textContent = reply.body.detail;
    return;
  }
  const history = element("ol", "history rows");
  history.setAttribute("aria-label", "Versions of " + diagram.title);
  for (const revision of reply.body.revisions) {
    const row = describedRow("Version " + revision.revision, "Saved " + when(revision.saved_at) + " · " + revision.node_count + " shapes");
    if (revision.revision === reply.body.current) {
      row.querySelector(".what span").append(element("span", "tag", "Current"));
    } else {
      const restore = element("button", "small", "Restore");
      restore.type = "button";
      restore.setAttribute("aria-label", "Restore version " + revision.revision + " of " + diagram.title);
      restore.addEventListener("click", async () => {
        restore.disabled = true;
        const done = await call("POST", "/diagrams/" + encodeURIComponent(diagram.id) + "/revisions/" + revision.revision + "/restore");
        if (!done.ok) {
          $("diagrams-error").textContent = done.body.detail;
          restore.disabled = false;
          return;
        }
        showStatus("Version " + revision.revision + " of \u201c" + diagram.title + "\u201d is the current one again.");
        loadDiagrams();
      });
      row.append(restore);
    }
    history.append(row);
  }
  li.append(history);
  button.setAttribute("aria-expanded", "true");
  button.textContent = "Hide versions";
}

async function loadDiagrams() {
  const reply = await call("GET", "/diagrams");
  const list = $("diagrams");
  $("diagrams-error").textContent = reply.ok ? "" : reply.body.detail;
  if (!reply.ok) return;
  if (reply.body.diagrams.length === 0) return showEmpty(list, "You have no diagrams yet.");
  list.replaceChildren();
  for (const diagram of reply.body.diagrams) {
    const li = describedRow(diagram.title || "Untitled", diagram.node_count + " shapes · changed " + when(diagram.updated_at));
    if (reply.body.history) {
      const button = element("button", "small", "Show versions");
      button.type = "button";
      button.setAttribute("aria-expanded", "false");
      button.setAttribute("aria-label", "Show versions of " + (diagram.title || "Untitled"));
      button.addEventListener("click", () => {
        const open = li.querySelector(".history");
        if (open) {
          open.remove();
          button.setAttribute("aria-expanded", "false");
          button.textContent = "Show versions";
        } else {
          loadHistory(diagram, li, button);
        }
      });
      li.append(button);
    }
    list.append(li);
  }
}

const driveKinds = { native: "LumoraDraw diagram", vsdx: "Visio drawing", drawio: "draw.io diagram" };

async function loadDrive() {
  const reply = await call("GET", "/drive");
  const list = $("drive");
  $("drive-error").textContent = reply.ok ? "" : reply.body.detail;
  if (!reply.ok) return;
  if (reply.body.files.length === 0) return showEmpty(list, "Your drive is empty.");
  list.replaceChildren();
  for (const file of reply.body.files) {
    const li = describedRow(file.title, (driveKinds[file.kind] || file.kind) + " · changed " + when(file.updated_at));
    const link = element("a", "button small", "Download");
    link.href = api + "/drive/" + encodeURIComponent(file.id);
    link.setAttribute("download", file.title);
    link.setAttribute("aria-label", "Download " + file.title);
    li.append(link);
    list.append(li);
  }
}

function onSubmit(formId, handler) {
  const form = $(formId);
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    clearErrors(form);
    setBusy(form, true);
    try {
      await handler(form);
    } finally {
      setBusy(form, false);
    }
  });
}

onSubmit("sign-in-form", async (form) => {
  const email = $("sign-in-email").value.trim();
  if (!email) return showError(form, { body: { detail: "Please enter your e-mail address." } }, { email: "sign-in-email" });
  const reply = await call("POST", "/sign-in", { email, password: $("sign-in-password").value });
  if (!reply.ok) return showError(form, reply, { password: "sign-in-password", email: "sign-in-email" });
  $("sign-in-password").value = "";
  showAccount(reply.body);
  // The form that had the focus is gone: the keyboard goes on from the top of the account.
  $("profile-title").focus();
});

onSubmit("profile-form", async (form) => {
  $("profile-done").textContent = "";
  const reply = await call("PUT", "/profile", { name: $("profile-name").value });
  if (!reply.ok) return showError(form, reply, { name: "profile-name" });
  $("profile-name").value = reply.body.name;
  $("profile-done").textContent = "Your name is saved.";
});

onSubmit("password-form", async (form) => {
  $("password-done").textContent = "";
  const reply = await call("POST", "/password", {
    current_password: $("password-current").value,
    new_password: $("password-new").value,
  });
  if (!reply.ok) return showError(form, reply, { current_password: "password-current", new_password: "password-new" });
  form.reset();
  $("password-done").textContent = "Your password is changed. Every other session is signed out.";
  loadSessions();
});

onSubmit("delete-form", async (form) => {
  const reply = await call("POST", "/delete", { password: $("delete-password").value, email: $("delete-email").value });
  if (!reply.ok) return showError(form, reply, { password: "delete-password", email: "delete-email" });
  form.reset();
  showSignIn("Your account and everything in it are deleted.");
});

$("sign-out").addEventListener("click", async () => {
  const reply = await call("POST", "/sign-out");
  if (reply.ok) showSignIn("You are signed out.");
  else showStatus(reply.body.detail);
});

$("sign-out-everywhere").addEventListener("click", async () => {
  const reply = await call("POST", "/sign-out-everywhere");
  if (reply.ok) showSignIn("Every session of your account is signed out.");
  else $("sessions-error").textContent = reply.body.detail;
});

(async () => {
  const reply = await call("GET", "/session");
  if (reply.ok) showAccount(reply.body);
  else showSignIn(reply.status === 401 ? "" : reply.body.detail);
})();
