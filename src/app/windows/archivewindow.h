#pragma once
// The records archive window: the records filed on this PC (or, read only, every site's records
// on the central server) in a list fetched page by page as it is scrolled, filtered by
// identifier, model, dates and alarms and searched by words; a record opened, up to eight sent to
// Group Files, the selected ones exported (the data file byte for byte as filed, CSV, a PDF
// certificate), a note added.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "archive/fleetarchive.h"

class QCheckBox;
class QComboBox;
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
class FileDialogs;
class QtUi;
class RecordKeeper;

// Where the list's records come from: this PC's archive or the central server.
class RecordPages {
public:
    virtual ~RecordPages() = default;
    virtual std::optional<int> count(const archive::RecordFilter& filter) = 0;
    // The records of `filter`'s page (its limit and offset).
    virtual bool page(const archive::RecordFilter& filter,
                      std::vector<archive::FleetRecord>& out) = 0;
    virtual QString message() const = 0;
    // The server's records carry the site that sent them.
    virtual bool hasSites() const = 0;
};

// The records of a filter as a table, fetched a page at a time as the view scrolls.
class ArchiveModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Site, Logger, Model, First, Last, Samples, Alarm, Note, Source, kColumns };
    static constexpr int kPageRows = 200;

    explicit ArchiveModel(const ArchiveTexts& texts, QObject* parent = nullptr);

    // Lists `filter`'s records of `pages` anew; false with pages.message() when they cannot be
    // read.
    bool show(RecordPages* pages, const archive::RecordFilter& filter);
    int total() const { return total_; }
    const archive::FleetRecord& record(int row) const {
        return rows_[static_cast<std::size_t>(row)];
    }
    void setNote(int row, const QString& note);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    const ArchiveTexts& texts_;
    RecordPages* pages_ = nullptr;
    archive::RecordFilter filter_;
    std::vector<archive::FleetRecord> rows_;
    int total_ = 0;
};

class ArchiveWindow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<FileDialogs*()> dialogs;
        // Opens a data file in the main window.
        std::function<void(const QString& path)> openFile;
        // Shows these data files in Group Files (at most eight).
        std::function<void(const QStringList& paths)> compare;
        // Writes the PDF certificate of the record in `session`.
        std::function<bool(const Session& session, const QString& pdf, QString& error)>
            writeCertificate;
    };

    ArchiveWindow(Session& s, QtUi& ui, const ArchiveTexts& texts, RecordKeeper& keeper,
                  Actions actions, QWidget* parent = nullptr);
    ~ArchiveWindow() override;

    // Captions the window, lists the records anew and shows it.
    void open();
    // Lists the records of the filters now (the fields apply themselves a moment after a change).
    void refresh();
    // The server's records of every site (true) or this PC's.
    void showServer(bool server);

    // Commands on the selected records.
    void openSelected();
    void compareSelected();
    void exportFiles();
    void exportCsv();
    void exportCertificates();
    void editNote();

    // For tests.
    ArchiveModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    QLineEdit* loggerField() const { return logger_; }
    QComboBox* modelField() const { return modelCode_; }
    QLineEdit* fromField() const { return from_; }
    QLineEdit* toField() const { return to_; }
    QCheckBox* alarmBox() const { return withAlarm_; }
    QLineEdit* searchField() const { return search_; }
    QComboBox* sourceField() const { return source_; }
    QLabel* statusLabel() const { return status_; }
    QString statusText() const;

private:
    void buildWidgets();
    void applyCaptions();
    void updateButtons();
    // The filters of the fields; no value (and the status says why) when a date is unreadable.
    std::optional<archive::RecordFilter> filter();
    // The selected rows, top to bottom.
    std::vector<int> selectedRows() const;
    // Each selected record's data file in the folder of opened records; empty when one could not
    // be written (said).
    QStringList filesOf(const std::vector<int>& rows);
    // The data file of a row as filed; no value when it cannot be read (said).
    std::optional<QByteArray> bytesOf(int row);
    // A name for an exported record: identifier and the beginning of its hash.
    QString fileNameOf(int row, const QString& suffix) const;
    // Asks where to write: one file's path, or (several selected) the folder of the chosen name.
    QString chooseTarget(int firstRow, int count, const QString& suffix, const QString& filter,
                         const QString& title);
    void exportEach(const QString& suffix, const QString& filter, const QString& title,
                    const std::function<bool(int row, const QString& path, QString& error)>& write);
    void say(const QString& text, bool warning = false);

    Session& s_;
    QtUi& ui_;
    const ArchiveTexts& texts_;
    RecordKeeper& keeper_;
    Actions actions_;
    std::unique_ptr<RecordPages> local_, server_;
    bool showingServer_ = false;

    ArchiveModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    QComboBox* source_ = nullptr;
    QLineEdit* logger_ = nullptr;
    QComboBox* modelCode_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QCheckBox* withAlarm_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* compare_ = nullptr;
    QPushButton* exportFile_ = nullptr;
    QPushButton* exportCsv_ = nullptr;
    QPushButton* exportPdf_ = nullptr;
    QPushButton* note_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
    std::vector<std::pair<QLabel*, const char*>> labels_;
};

} // namespace yavlo::app
