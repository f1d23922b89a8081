#pragma once
// The audit trail, read only: every row of this PC's trail (who, when, which program, what was
// done to which logger, record or file, and the details), fetched as it is scrolled, filtered by
// logger, and the check of its hash chain.

#include <QAbstractTableModel>
#include <QWidget>
#include <vector>

#include "archive/auditchain.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class ArchiveTexts;
class QtUi;
class RecordKeeper;

class AuditModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Seq, Time, User, Host, Program, Action, Object, Details, kColumns };
    static constexpr int kPageRows = 500;

    AuditModel(RecordKeeper& keeper, const ArchiveTexts& texts, QObject* parent = nullptr);
    // Reads the first rows of `logger`'s trail (every row when empty); false when it cannot.
    bool show(const QString& logger);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    bool read(std::vector<archive::AuditRow>& out);

    RecordKeeper& keeper_;
    const ArchiveTexts& texts_;
    QString logger_;
    std::vector<archive::AuditRow> rows_;
    bool more_ = false;
};

class AuditTrailWindow : public QWidget {
    Q_OBJECT
public:
    AuditTrailWindow(Session& s, QtUi& ui, const ArchiveTexts& texts, RecordKeeper& keeper,
                     QWidget* parent = nullptr);

    void open();
    void refresh();
    // Walks the whole chain and says whether it is intact or which row is not.
    void verify();

    AuditModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    QLineEdit* loggerField() const { return logger_; }
    QString statusText() const;

private:
    void applyCaptions();
    void say(const QString& text, bool warning);

    Session& s_;
    QtUi& ui_;
    const ArchiveTexts& texts_;
    RecordKeeper& keeper_;
    AuditModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    QLabel* loggerLabel_ = nullptr;
    QLineEdit* logger_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* verify_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
};

} // namespace yavlo::app
