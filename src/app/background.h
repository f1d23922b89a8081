#pragma once
// Slow work off the UI thread (the passphrase's key derivation takes seconds, a sync minutes):
// `work` runs on a thread of its own, then `done` gets its result on the UI thread, unless
// `context` is gone by then. The thread is returned so that an owner can wait for it.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>

namespace yavlo::app {

template <typename Result>
QThread* runInBackground(QObject* context, std::function<Result()> work,
                         std::function<void(Result)> done) {
    QPointer<QObject> guard(context);
    QThread* thread = QThread::create([guard, work = std::move(work), done = std::move(done)] {
        auto result = std::make_shared<Result>(work());
        if (!guard) return;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, done, result] {
                if (guard) done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

} // namespace yavlo::app
