#pragma once
// The data table's rows for a view: a page of 1000 rows (number, date, time and one column per
// channel of the record's layout) filled from the store into fixed buffers. A refresh compares
// the new page with the shown one and repaints only the rows that changed; cell texts are made
// when the view asks for a visible cell.

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>
#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis/alarms.h"
#include "core/analysis/channels.h"
#include "core/analysis/tablepage.h"
#include "core/timezone/display.h"

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::app {

class QtUi;

class TableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kFixedColumns = 3; // number, date, time

    TableModel(const Session& session, const QtUi& ui, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Headings of the number, date and time columns.
    void setFixedHeadings(const QString& number, const QString& date, const QString& time);
    // Value columns and their headings for the record's layout, model and unit.
    void adaptColumns();
    // Fills the page for a page start; `cursorRow` (-1 for none) is marked as cursor 1's row.
    void refresh(int start, int cursorRow);
    // The alarm rows view: the page lists the samples in `samples` from the `first` one on.
    void refreshListed(const std::vector<int>& samples, int first, int cursorRow);
    // Dates and times are shown anew (the time view changed).
    void refreshTimes();

    int pageStart() const { return page_.start; }
    int cursorRow() const { return cursorRow_; }
    // The record index a row shows, -1 past the end of the record.
    int sampleAt(int row) const;
    // The model column of a channel, -1 when the record's layout lacks it.
    int columnOf(int channel) const;
    QString cellText(int row, int column) const;

    // The alarm check of the last processing: the cells of its channel whose values are in alarm
    // are shaded in its colour, on whatever page shows them.
    void setAlarmCheck(const analysis::AlarmSettings& settings);
    void clearAlarmCells();
    bool isAlarmCell(int row, int column) const;

    // Rows as tab-separated text with a heading line first, one line per row.
    QString rowsAsText(const std::vector<int>& rows) const;

private:
    void markCursorRow(int cursorRow);
    void emitRows(const std::bitset<analysis::kTableRows>& rows, const QList<int>& roles);

    const Session& s_;
    const QtUi& ui_;
    analysis::TablePage page_;
    std::bitset<analysis::kTableRows> changed_;
    int layout_ = 0;
    analysis::ChannelList channels_;
    std::array<QString, kFixedColumns> fixedHeadings_;
    std::array<QString, 3> valueHeadings_;
    std::optional<analysis::AlarmSettings> alarmCheck_;
    int alarmColumn_ = -1;
    QColor alarmColour_, alarmShade_;
    // Shows the record's times in the chosen view; made anew on every refresh.
    std::optional<timezone::SampleTimeFormatter> times_;
    int cursorRow_ = -1;
};

// Paints the table's cells plainly: background (selection, cursor 1's row, alarm shade), text in
// its colour and alignment, the rules below and to the right, and the focus frame. A page move
// repaints every visible cell: the style's full item painting and laying the texts out anew each
// time would make that several times slower, so each cell is drawn once, whole, into a small
// opaque image that is then copied (dates, times and values repeat a lot, and an opaque copy
// blends nothing).
class TableCellPainter final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // What a drawn cell shows; equal keys draw the same pixels.
    struct CellKey {
        QString text;
        QRgb textColour = 0, background = 0, rule = 0;
        QSize size;
        int alignment = 0;
        bool operator==(const CellKey& o) const {
            return textColour == o.textColour && background == o.background && rule == o.rule &&
                   size == o.size && alignment == o.alignment && text == o.text;
        }
    };

private:
    const QPixmap& drawn(const CellKey& key, const QFont& font, double pixelRatio) const;
    mutable QHash<CellKey, QPixmap> cells_;
    mutable QFont font_;
    mutable double pixelRatio_ = 0.0;
};

size_t qHash(const TableCellPainter::CellKey& key, size_t seed = 0) noexcept;

} // namespace yavlo::app
