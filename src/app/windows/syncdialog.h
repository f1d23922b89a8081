#pragma once
// File > Synchronise: this PC's archive sent to the central PostgreSQL server (the server and the
// site name of Yavlo.ini [Sync], changeable here for this sync) on a worker thread, with a
// progress bar and Cancel, which stops after the batch under way (what was sent stays).

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <atomic>
#include <memory>

#include "archive/fleetsync.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class ArchiveTexts;
class QtUi;

class SyncDialog : public QDialog {
    Q_OBJECT
public:
    SyncDialog(Session& s, QtUi& ui, const ArchiveTexts& texts, QWidget* parent = nullptr);
    ~SyncDialog() override;

    void start();
    // Stops after the batch under way; closes when nothing runs.
    void cancel();
    bool isRunning() const { return running_; }

    QLineEdit* serverField() const { return server_; }
    QLineEdit* siteField() const { return site_; }
    QProgressBar* progressBar() const { return progress_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* cancelButton() const { return cancel_; }
    QString statusText() const;

signals:
    // A sync finished; the time is kept in Yavlo.ini too.
    void synced(const QDateTime& utc);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showProgress(const archive::SyncProgress& p);
    void finished(const archive::SyncReport& r);
    void say(const QString& text, bool warning);

    Session& s_;
    QtUi& ui_;
    const ArchiveTexts& texts_;
    QLineEdit* server_ = nullptr;
    QLineEdit* site_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    QPointer<QThread> thread_;
    bool running_ = false;
};

} // namespace yavlo::app
