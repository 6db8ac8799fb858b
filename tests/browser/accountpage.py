#!/usr/bin/python3
"""The account page in a real browser (Debian's chromium driven through chromedriver),
against a lumora-server this script starts on a free port with a fresh data folder.

Usage: accountpage.py LUMORA_SERVER_EXECUTABLE [SCREENSHOT_DIR]
"""

import io
import json
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request
import zipfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as ready
from selenium.webdriver.support.ui import WebDriverWait

SERVER = sys.argv[1] if len(sys.argv) > 1 else "lumora-server"
SCREENSHOTS = sys.argv[2] if len(sys.argv) > 2 else os.getcwd()
# Long, as some are: it must wrap sensibly on a phone.
EMAIL = "ada.lovelace-byron@analytical-engines.example.org"
PASSWORD = "correct horse battery"
NEW_PASSWORD = "an even longer secret"
APP_AGENT = "LumoraDraw/0.3.0 (browser test)"
# Long enough for a slow, shared machine; a wait ends as soon as its condition holds.
WAIT_SECONDS = 60


class LumoraService:
    """The lumora-server under test."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory()
        env = dict(os.environ, LUMORA_DATA_DIR=self.dir.name)
        subprocess.run([SERVER, "user", "add", "--email", EMAIL, "--name", "Ada Lovelace", "--plan", "Team"],
                       input=PASSWORD + "\n", text=True, env=env, check=True, capture_output=True)
        self.process = subprocess.Popen([SERVER, "serve", "--listen", "127.0.0.1:0"], env=env,
                                        stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        line = self.process.stderr.readline()
        match = re.search(r"listening on (http://[0-9.]+:[0-9]+)", line)
        if not match:
            self.process.kill()
            raise RuntimeError("lumora-server did not start: " + line)
        self.base = match.group(1)

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.dir.cleanup()

    def request(self, method, path, body=None, token=None, headers=None):
        """(status, headers, body bytes) of one request."""
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method)
        request.add_header("User-Agent", APP_AGENT)
        if data is not None:
            request.add_header("Content-Type", "application/json")
        if token:
            request.add_header("Authorization", "Bearer " + token)
        for name, value in (headers or {}).items():
            request.add_header(name, value)
        try:
            with urllib.request.urlopen(request) as reply:
                return reply.status, reply.headers, reply.read()
        except urllib.error.HTTPError as error:
            return error.code, error.headers, error.read()

    def app_sign_in(self, password=PASSWORD):
        status, _, body = self.request("POST", "/api/auth/native-login", {"email": EMAIL, "password": password})
        return json.loads(body)["token"] if status == 200 else None

    def me(self, token):
        status, _, body = self.request("GET", "/api/me", token=token)
        return status, (json.loads(body) if status == 200 else None)

    def diagram_rows(self):
        with sqlite3.connect(os.path.join(self.dir.name, "lumora.db")) as db:
            return db.execute("SELECT count(*) FROM diagrams").fetchone()[0]


# Every visible text whose contrast with what is behind it is below 4.5:1, and every control
# whose focus outline is missing or below 3:1 against the page, as "what: ratio" lines.
CONTRAST_PROBLEMS = """
function parse(color) {
  const [r, g, b, a] = color.match(/[0-9.]+/g).map(Number);
  return { rgb: [r, g, b], alpha: a === undefined ? 1 : a };
}
function luminance(rgb) {
  const [r, g, b] = rgb.map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
function ratio(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}
function background(node) {
  for (; node; node = node.parentElement) {
    const color = parse(getComputedStyle(node).backgroundColor);
    if (color.alpha > 0) return color.rgb;
  }
  return [255, 255, 255];
}
const problems = [];
for (const node of document.querySelectorAll("body *")) {
  const style = getComputedStyle(node);
  const ownText = [...node.childNodes].some((c) => c.nodeType === Node.TEXT_NODE && c.textContent.trim());
  if (ownText && node.checkVisibility() && !node.closest(":disabled")) {
    const value = ratio(parse(style.color).rgb, background(node));
    if (value < 4.5) problems.push(node.tagName + " " + node.textContent.trim().slice(0, 30) + ": " + value.toFixed(2));
  }
}
for (const node of document.querySelectorAll("a, button, input")) {
  if (!node.checkVisibility()) continue;
  node.focus();
  const style = getComputedStyle(node);
  const value = style.outlineStyle === "none" ? 0 : ratio(parse(style.outlineColor).rgb, background(node.parentElement));
  if (parseFloat(style.outlineWidth) < 2 || value < 3) problems.push("focus of " + (node.id || node.textContent.trim()) + ": " + value.toFixed(2));
}
document.activeElement.blur();
return problems;
"""


class AccountPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = LumoraService()
        cls.downloads = tempfile.TemporaryDirectory()
        cls.profile = tempfile.TemporaryDirectory()
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", "--window-size=1280,1000",
                     "--user-data-dir=" + cls.profile.name):
            options.add_argument(flag)
        options.add_experimental_option("prefs", {"download.default_directory": cls.downloads.name,
                                                  "download.prompt_for_download": False})
        cls.browser = webdriver.Chrome(service=Service(executable_path="/usr/bin/chromedriver"), options=options)
        cls.browser.execute_cdp_cmd("Page.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": cls.downloads.name})
        cls.wait = WebDriverWait(cls.browser, WAIT_SECONDS)

        # What the desktop app made: two diagrams, one saved to the drive.
        cls.app_token = cls.service.app_sign_in()
        cls.diagram_ids = []
        for title, count in (("Network plan", 3), ("Org chart", 2)):
            _, _, body = cls.service.request("POST", "/api/diagrams", {"title": title}, cls.app_token)
            diagram_id = json.loads(body)["id"]
            nodes = [{"id": "n%d" % i, "shape": "rect", "x": i * 120, "y": 40, "w": 100, "h": 60,
                      "text": "Box %d" % i} for i in range(count)]
            status, _, _ = cls.service.request("PUT", "/api/diagrams/" + diagram_id,
                                               {"title": title, "nodes": nodes, "edges": []}, cls.app_token)
            assert status == 200, status
            cls.diagram_ids.append(diagram_id)
        cls.service.request("POST", "/api/diagrams/drive/save/" + cls.diagram_ids[0], token=cls.app_token)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.service.stop()

    # Helpers ---------------------------------------------------------------------------

    def find(self, element_id):
        return self.browser.find_element(By.ID, element_id)

    def visible(self, element_id):
        return self.wait.until(ready.visibility_of_element_located((By.ID, element_id)))

    def text_in(self, element_id, text):
        self.wait.until(ready.text_to_be_present_in_element((By.ID, element_id), text))

    def open_page(self):
        self.browser.get(self.service.base + "/account")

    def sign_in_by_keyboard(self, password):
        email = self.visible("sign-in-email")
        email.clear()
        email.send_keys(EMAIL)
        # Tab to the password field, type, and submit with Enter: no mouse needed.
        email.send_keys(Keys.TAB)
        active = self.browser.switch_to.active_element
        self.assertEqual(active.get_attribute("id"), "sign-in-password")
        active.clear()
        active.send_keys(password + Keys.ENTER)

    def assert_accessible(self):
        """What a screen reader and a keyboard-only user rely on, on the page as it is now."""
        # Focus rings show for keyboard use: the checks are made as from the keyboard.
        ActionChains(self.browser).send_keys(Keys.SHIFT).perform()
        self.assertEqual(self.browser.execute_script(CONTRAST_PROBLEMS), [])
        self.browser.execute_cdp_cmd("Accessibility.enable", {})
        nodes = self.browser.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        role = lambda node: node.get("role", {}).get("value")
        shown = [node for node in nodes if not node.get("ignored")]
        # Every field, button and link has a name that says what it is for.
        for node in shown:
            if role(node) in ("textbox", "button", "link"):
                self.assertTrue(node.get("name", {}).get("value", "").strip(), "a %s without a name" % role(node))
        # One page heading, then one heading per part.
        levels = [next(p["value"]["value"] for p in node.get("properties", []) if p["name"] == "level")
                  for node in shown if role(node) == "heading"]
        self.assertEqual(levels[0], 1)
        self.assertEqual(set(levels[1:]), {2})
        # The Tab key reaches every control, in the order they are shown.
        describe = "return arguments[0].id || arguments[0].getAttribute('aria-label') || arguments[0].textContent"
        controls = self.browser.execute_script(
            "return [...document.querySelectorAll('a, button, input')].filter((n) => n.checkVisibility())"
            ".map((n) => n.id || n.getAttribute('aria-label') || n.textContent)")
        # A click on the page's heading starts the Tab order from the top.
        self.browser.find_element(By.TAG_NAME, "h1").click()
        reached = []
        for _ in controls:
            ActionChains(self.browser).send_keys(Keys.TAB).perform()
            reached.append(self.browser.execute_script(describe, self.browser.switch_to.active_element))
        self.assertEqual(reached, controls)

    def session_rows(self):
        return self.browser.find_elements(By.CSS_SELECTOR, "#sessions > li")

    # The tests run in name order, one story of one account --------------------------------

    def test_1_security_headers(self):
        for path in ("/account", "/account/account.js", "/account/account.css", "/account/api/session"):
            _, headers, _ = self.service.request("GET", path)
            csp = headers.get("Content-Security-Policy", "")
            self.assertIn("default-src 'self'", csp, path)
            self.assertIn("frame-ancestors 'none'", csp, path)
            self.assertEqual(headers.get("X-Content-Type-Options"), "nosniff", path)
            self.assertEqual(headers.get("Referrer-Policy"), "no-referrer", path)

    def test_2_sign_in_wrong_then_right(self):
        self.open_page()
        self.sign_in_by_keyboard("not my password")
        self.text_in("sign-in-password-error", "The e-mail address or password is not correct.")
        self.assertEqual(self.find("sign-in-password").get_attribute("aria-invalid"), "true")
        self.assertFalse(self.find("account").is_displayed())
        self.assertFalse(self.find("sign-out").is_displayed())
        self.assert_accessible()

        self.sign_in_by_keyboard(PASSWORD)
        self.visible("account")
        self.text_in("profile-email", EMAIL)
        self.text_in("profile-plan", "Team")
        self.assertEqual(self.find("profile-name").get_attribute("value"), "Ada Lovelace")
        self.text_in("diagrams", "Network plan")
        self.text_in("diagrams", "Org chart")
        self.text_in("drive", "Network plan")
        self.text_in("drive", "LumoraDraw diagram")
        self.text_in("sessions", "This session")
        self.text_in("sessions", "Web browser: Chrome")
        self.text_in("sessions", APP_AGENT)
        # Signed in, the keyboard goes on from the top of the account.
        self.assertEqual(self.browser.switch_to.active_element.get_attribute("id"), "profile-title")
        # The session cookie is out of the page's reach.
        self.assertNotIn("lumora_session", self.browser.execute_script("return document.cookie"))
        cookie = self.browser.get_cookie("lumora_session")
        self.assertTrue(cookie["httpOnly"])
        self.assertEqual(cookie["sameSite"], "Strict")

        # The whole page in one picture.
        self.browser.set_window_size(1280, 2000)
        self.browser.save_screenshot(os.path.join(SCREENSHOTS, "accountpage-1280.png"))
        self.browser.set_window_size(1280, 1000)

    def test_3_change_name(self):
        name = self.find("profile-name")
        name.clear()
        name.send_keys("Ada King" + Keys.ENTER)
        self.text_in("profile-done", "Your name is saved.")
        status, me = self.service.me(self.app_token)
        self.assertEqual(status, 200)
        self.assertEqual(me["user"]["name"], "Ada King")

    def test_3b_restore_a_version(self):
        self.browser.find_element(By.CSS_SELECTOR, "button[aria-label='Show versions of Network plan']").click()
        restore = self.wait.until(ready.element_to_be_clickable(
            (By.CSS_SELECTOR, "button[aria-label='Restore version 1 of Network plan']")))
        restore.send_keys(Keys.ENTER)
        self.text_in("page-status", "Version 1 of \u201cNetwork plan\u201d is the current one again.")
        # The whole account, with a diagram's versions open, by keyboard and screen reader.
        self.browser.find_element(By.CSS_SELECTOR, "button[aria-label='Show versions of Org chart']").click()
        self.wait.until(ready.element_to_be_clickable(
            (By.CSS_SELECTOR, "button[aria-label='Restore version 1 of Org chart']")))
        self.assert_accessible()
        _, _, body = self.service.request("GET", "/api/diagrams/" + self.diagram_ids[0], token=self.app_token)
        self.assertEqual(json.loads(body)["nodes"], [])

    def test_4_revoke_a_session(self):
        rows = [row for row in self.session_rows() if APP_AGENT in row.text]
        self.assertEqual(len(rows), 1)
        rows[0].find_element(By.TAG_NAME, "button").click()
        # The list is redrawn in place: read it whole, not row by row.
        self.wait.until(lambda _: APP_AGENT not in self.find("sessions").text)
        self.assertEqual(self.service.me(self.app_token)[0], 401)
        self.assertEqual(len(self.session_rows()), 1)

    def test_5_change_password(self):
        other = self.service.app_sign_in()
        self.assertEqual(self.service.me(other)[0], 200)
        self.find("password-current").send_keys("wrong password")
        self.find("password-new").send_keys(NEW_PASSWORD + Keys.ENTER)
        self.text_in("password-current-error", "The current password is not correct.")

        self.find("password-current").clear()
        self.find("password-current").send_keys(PASSWORD)
        self.find("password-new").clear()
        self.find("password-new").send_keys("short" + Keys.ENTER)
        self.text_in("password-new-error", "The password must have at least 10 characters.")

        self.find("password-new").clear()
        self.find("password-new").send_keys(NEW_PASSWORD + Keys.ENTER)
        self.text_in("password-done", "Your password is changed.")
        self.assertEqual(self.service.me(other)[0], 401)
        self.assertIsNone(self.service.app_sign_in(PASSWORD))
        self.assertIsNotNone(self.service.app_sign_in(NEW_PASSWORD))

    def test_6_download_all_data(self):
        self.find("export").click()
        path = os.path.join(self.downloads.name, "LumoraDraw data.zip")
        self.wait.until(lambda _: os.path.exists(path) and not any(
            name.endswith(".crdownload") for name in os.listdir(self.downloads.name)))
        with zipfile.ZipFile(path) as archive:
            names = set(archive.namelist())
            for title in ("Network plan", "Org chart"):
                self.assertIn("diagrams/%s.json" % title, names)
                self.assertIn("diagrams/%s.vsdx" % title, names)
                document = json.loads(archive.read("diagrams/%s.json" % title))
                self.assertEqual(document["title"], title)
                with zipfile.ZipFile(io.BytesIO(archive.read("diagrams/%s.vsdx" % title))) as drawing:
                    self.assertIn("visio/pages/page1.xml", drawing.namelist())
            self.assertIn("drive/Network plan.json", names)

    def test_7_form_post_without_csrf_token_is_refused(self):
        # What a hostile page could do: post a plain form at the delete route with the
        # browser's cookie. The page of this origin is used only because it is at hand.
        self.browser.execute_script("""
            const form = document.createElement('form');
            form.method = 'post';
            form.action = '/account/api/delete';
            for (const [name, value] of [['password', arguments[0]], ['email', arguments[1]]]) {
                const input = document.createElement('input');
                input.name = name;
                input.value = value;
                form.append(input);
            }
            document.body.append(form);
            form.submit();""", NEW_PASSWORD, EMAIL)
        self.wait.until(lambda browser: "did not come from the account page" in browser.page_source)
        token = self.service.app_sign_in(NEW_PASSWORD)
        self.assertIsNotNone(token)
        self.assertEqual(self.service.me(token)[0], 200)
        self.assertEqual(self.service.diagram_rows(), 2)

    def test_8_narrow_screen(self):
        for width in (320, 360):
            self.browser.set_window_size(width, 2600)
            self.open_page()
            self.visible("account")
            self.text_in("diagrams", "Org chart")
            # Nothing wider than the screen: no sideways scrolling.
            page_width = self.browser.execute_script("return document.documentElement.scrollWidth")
            viewport = self.browser.execute_script("return window.innerWidth")
            self.assertLessEqual(viewport, width)
            self.assertLessEqual(page_width, viewport, "at %d pixels" % width)
            # The address wraps before its "@" or a dot, each part on one line.
            lines = self.browser.execute_script("""
                return [...document.querySelectorAll('#profile-email > span')].map(
                    (part) => part.getClientRects().length === 1 && part.offsetHeight < 1.8 * 16 ? 1 : 0)""")
            self.assertEqual(lines, [1] * 5, "at %d pixels" % width)
            top = lambda part: self.browser.execute_script(
                "return document.querySelectorAll('#profile-email > span')[arguments[0]].offsetTop", part)
            self.assertLess(top(0), top(2), "at %d pixels" % width)
        self.browser.save_screenshot(os.path.join(SCREENSHOTS, "accountpage-360.png"))
        self.browser.set_window_size(1280, 1000)

    def test_9_delete_account(self):
        token = self.service.app_sign_in(NEW_PASSWORD)
        self.find("delete-password").send_keys(NEW_PASSWORD)
        self.find("delete-email").send_keys("someone@example.org" + Keys.ENTER)
        self.text_in("delete-email-error", "Type the account's e-mail address")
        self.find("delete-email").clear()
        self.find("delete-email").send_keys(EMAIL + Keys.ENTER)
        self.text_in("page-status", "Your account and everything in it are deleted.")
        self.visible("sign-in-form")
        self.assertEqual(self.service.me(token)[0], 401)
        self.assertIsNone(self.service.app_sign_in(NEW_PASSWORD))
        self.assertEqual(self.service.diagram_rows(), 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
