#pragma once

#include "apiresult.h"

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Announces that an ApiCall's reply has arrived; one per call.
class ApiCallSignal : public QObject {
    Q_OBJECT
signals:
    void finished();
};

// A request to the service under way. Nothing waits for it: then() names what to do with the
// result, which runs in the context object's thread once the reply has finished, and not at
// all when the context has gone first (a dialog closed, a window closed meanwhile). Copies
// share the one request. A call ruled out before anything was sent (an identifier that cannot
// be sent, an address LumoraDraw won't contact) finishes at once, and its result still reaches
// then() through the event loop, so callers see one order of events either way.
template<typename T> class ApiCall {
public:
    using Done = std::function<void(const ApiResult<T>&)>;

    ApiCall()
        : m_state(std::make_shared<State>())
    { }

    static ApiCall finishedWith(ApiResult<T> result = {})
    {
        ApiCall call;
        call.finish(std::move(result));
        return call;
    }

    bool isFinished() const { return m_state->result.has_value(); }
    // Only once finished.
    const ApiResult<T>& result() const { return *m_state->result; }

    void then(QObject* context, Done done) const
    {
        const std::shared_ptr<State> state = m_state;
        if (state->result) {
            QMetaObject::invokeMethod(
                context, [state, done = std::move(done)] { done(*state->result); }, Qt::QueuedConnection);
            return;
        }
        // Single-shot: the connection, and the state it holds, go once it has run.
        QObject::connect(
            &state->signal, &ApiCallSignal::finished, context,
            [state, done = std::move(done)] { done(*state->result); }, Qt::SingleShotConnection);
    }

    // The request layer's side: the reply has finished.
    void finish(ApiResult<T> result) const
    {
        m_state->result = std::move(result);
        emit m_state->signal.finished();
    }

    // A call whose result is made from this one's once it arrives.
    template<typename U, typename Convert> ApiCall<U> map(Convert convert) const
    {
        ApiCall<U> mapped;
        const std::shared_ptr<State> state = m_state;
        const auto deliver
            = [state, mapped, convert = std::move(convert)] { mapped.finish(convert(*state->result)); };
        if (state->result)
            deliver();
        else
            QObject::connect(
                &state->signal, &ApiCallSignal::finished, &state->signal, deliver, Qt::SingleShotConnection);
        return mapped;
    }

private:
    struct State {
        ApiCallSignal signal;
        std::optional<ApiResult<T>> result;
    };
    std::shared_ptr<State> m_state;
};
