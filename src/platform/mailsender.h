#pragma once
// Sends mail beside the program's work: mails are queued from the user-interface thread, go out
// one after another on a worker thread (never two on one connection), and each result comes back
// on the user-interface thread, at a moment when no exchange with the unit is under way.
#include "platform/smtpmailer.h"

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace kv {

class EventPump;

class MailSender : public QObject {
public:
    using Done = std::function<void(const MailResult &)>;
    struct Job {
        MailMessage message;
        MailLimits limits;
        // Runs on the worker before the send: what may block (looking up this computer's name).
        // It must touch nothing the user-interface thread owns.
        std::function<void(MailMessage &)> prepare;
        // Runs on the user-interface thread with the outcome, exactly once (unless the sender is
        // destroyed first).
        Done done;
    };

    // The worker is stopped and joined on every way out: this object's end, or the process's end
    // by exit() wherever it is called (a window system's plugin calls it when the display goes),
    // before any exit handler tears down a library the worker may be using.
    MailSender(MailTransport &transport, EventPump &pump, QObject *parent = nullptr);
    // Stops a send under way at once; results not yet reported are dropped.
    ~MailSender() override;
    MailSender(const MailSender &) = delete;
    MailSender &operator=(const MailSender &) = delete;

    void queue(Job job);
    // Mails queued, under way or not yet reported.
    int pending() const { return int(m_waiting.size()); }
    // Results back on this thread that wait for the gate.
    int held() const { return int(m_ready.size()); }

    // While it holds, results wait; they are looked at again each time the link comes free.
    void setDeliveryGate(std::function<bool()> busy) { m_busy = std::move(busy); }

    // Waits, running events, up to `seconds` for every mail to finish; reports what finished,
    // then gives up the rest: each gets its Done at once with a failure marked abandoned and
    // `reason` as its explanation. The gate is not asked.
    void settle(double seconds, const QString &reason);
    // True while settle() reports: no time for notices then.
    bool settling() const { return m_settling; }

private:
    struct Work {
        quint64 id = 0;
        MailMessage message;
        MailLimits limits;
        std::function<void(MailMessage &)> prepare;
    };
    void run();
    // Stops the worker at once and waits for it; safe to call more than once.
    void stopWorker();
    friend struct MailWorkers;
    void collect();
    void deliver();
    void report(quint64 id, const MailResult &result);
    bool workerIdle() const;

    MailTransport &m_transport;
    EventPump &m_pump;
    std::function<bool()> m_busy;

    // User-interface thread only.
    std::map<quint64, Done> m_waiting;
    std::deque<std::pair<quint64, MailResult>> m_ready;
    quint64 m_nextId = 1;
    bool m_delivering = false;
    bool m_settling = false;

    // Shared with the worker.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Work> m_queue;
    std::deque<std::pair<quint64, MailResult>> m_finished;
    quint64 m_current = 0;
    std::shared_ptr<MailCancel> m_currentCancel;
    bool m_stop = false;
    std::thread m_worker;
};

} // namespace kv
