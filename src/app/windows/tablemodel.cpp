/*
 * Shows a fixed window of analysis::kTableRows rows over the record as a Qt table model, and
 * paints its cells from a pixmap cache. refresh and refreshListed have analysis fill page_ and
 * mark in changed_ the rows that differ. emitRows turns those marks into dataChanged signals, one
 * per run of adjacent rows, and markCursorRow then repaints single cells of the old and new cursor
 * rows not already covered. No cell text is stored: data() formats a cell from page_ when the view
 * asks, with dates and times going through a times_ formatter that is rebuilt on each refresh.
 * TableCellPainter builds a CellKey from the model's roles and the palette, then copies a cached
 * pixmap for that key, drawing one only on a miss.
 */
#include "app/windows/tablemodel.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <cmath>

#include "app/qtui.h"
#include "core/clock.h"
#include "core/record/chartview.h"
#include "core/session.h"

namespace yavlo::app {

namespace {

// Positions among the kFixedColumns fixed columns; column 0 is the row number.
constexpr int kDateColumn = 1;
constexpr int kTimeColumn = 2;
// A light shade of cursor 1's colour marks its row.
const QColor kCursorRowShade(0xF6, 0xEB, 0xCC);
// Room between a cell's edge and its text.
constexpr double kCellMargin = 4.0;
// Cells kept drawn for painting (a few kilobytes each): dozens of screens full.
constexpr qsizetype kDrawnCells = 1200;
// The roles each kind of change touches, made once so that a refresh allocates nothing.
const QList<int> kTextRoles{Qt::DisplayRole};
const QList<int> kShadeRoles{Qt::BackgroundRole};
// An alarm change touches text colour and shade together, never the text itself.
const QList<int> kColourRoles{Qt::ForegroundRole, Qt::BackgroundRole};
// A row showing another sample may change its alarm shade too.
const QList<int> kPageRoles{Qt::DisplayRole, Qt::ForegroundRole, Qt::BackgroundRole};

} // namespace

TableModel::TableModel(const Session& session, const QtUi& ui, QObject* parent)
    : QAbstractTableModel(parent), s_(session),
      ui_(ui), fixedHeadings_{QStringLiteral("No."), QStringLiteral("Date"),
                              QStringLiteral("Time")} {
    page_.start = -1; // nothing shown yet: the first refresh fills every row
    // layout_ and channels_ are taken once here; adaptColumns compares layout_ with the record's
    // layout to decide whether the model must be reset.
    layout_ = s_.record.samples.layout();
    channels_ = analysis::channelsOf(layout_);
}

int TableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows. It always has the full page count even when
    // the record is shorter, and rows past the end show only a number.
    return parent.isValid() ? 0 : analysis::kTableRows;
}

int TableModel::columnCount(const QModelIndex& parent) const {
    // The column count follows the record's channels and changes only inside adaptColumns' reset.
    return parent.isValid() ? 0 : kFixedColumns + channels_.count;
}

int TableModel::sampleAt(int row) const {
    if (row < 0 || row >= analysis::kTableRows) return -1;
    // page_.rows holds exactly kTableRows entries; unfilled ones lie past the end of the record or
    // the list.
    const analysis::PageRow& r = page_.rows[static_cast<std::size_t>(row)];
    return r.filled ? r.sample : -1;
}

int TableModel::columnOf(int channel) const {
    const int position = analysis::channelPosition(layout_, channel);
    return position < 0 ? -1 : kFixedColumns + position;
}

QString TableModel::cellText(int row, int column) const {
    if (row < 0 || row >= analysis::kTableRows || column < 0 || column >= columnCount()) return {};
    const analysis::PageRow& r = page_.rows[static_cast<std::size_t>(row)];
    // Filled rows show their sample index plus one. Unfilled rows number on from the page start,
    // so on a page starting at 2000, an empty row 5 shows 2006.
    if (column == 0) return QString::number(r.filled ? r.sample + 1 : page_.start + row + 1);
    if (!r.filled) return {};
    if (column == kDateColumn || column == kTimeColumn) {
        // Before the first refresh no formatter exists, so dates and times stay blank.
        if (!times_) return {};
        const timezone::ShownTime t = times_->show(r.time);
        const std::string_view text = column == kDateColumn ? t.date() : t.timeAndOffset();
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
    // The column's position picks the channel, and the channel indexes the row's value array.
    const int channel = channels_.channel[static_cast<std::size_t>(column - kFixedColumns)];
    analysis::CellText text;
    analysis::formatTableValue(r.value[static_cast<std::size_t>(channel)], text);
    return QString::fromLatin1(text.view().data(), static_cast<qsizetype>(text.view().size()));
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row(), column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, column);
    // Dates and times are centred; numbers are right-aligned so their decimals line up.
    case Qt::TextAlignmentRole:
        if (column == kDateColumn || column == kTimeColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    case Qt::ForegroundRole:
        if (isAlarmCell(row, column)) return alarmColour_;
        return {};
    case Qt::BackgroundRole:
        // Alarm cells are shaded, not only coloured: the colour alone is easy to miss.
        if (isAlarmCell(row, column)) return alarmShade_;
        // Checked after the alarm test, so an alarm cell on the cursor row keeps its alarm shade.
        if (row == cursorRow_) return kCursorRowShade;
        return {};
    default:
        return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= columnCount()) return {};
    if (section < kFixedColumns) return fixedHeadings_[static_cast<std::size_t>(section)];
    return valueHeadings_[static_cast<std::size_t>(section - kFixedColumns)];
}

void TableModel::setFixedHeadings(const QString& number, const QString& date, const QString& time) {
    fixedHeadings_ = {number, date, time};
    // Only the three fixed heading sections are signalled; the column count is unchanged, so no
    // reset is needed.
    emit headerDataChanged(Qt::Horizontal, 0, kFixedColumns - 1);
}

void TableModel::adaptColumns() {
    const int layout = s_.record.samples.layout();
    // Only a layout change alters the column count, so only then is the model reset. The headings
    // are redone on every call because the device type or unit can change them alone.
    if (layout != layout_) {
        beginResetModel();
        layout_ = layout;
        channels_ = analysis::channelsOf(layout_);
        endResetModel();
    }
    for (int i = 0; i < channels_.count; ++i) {
        const int channel = channels_.channel[static_cast<std::size_t>(i)];
        valueHeadings_[static_cast<std::size_t>(i)] = ui_.text(
            analysis::columnHeading(s_.texts, s_.record.deviceType, s_.record.unit, channel));
    }
    emit headerDataChanged(Qt::Horizontal, kFixedColumns, columnCount() - 1);
}

void TableModel::refresh(int start, int cursorRow) {
    // Rebuilt on every refresh, so times follow the session's current chart context.
    times_.emplace(record::timeFormatterOf(s_.chartContext()));
    // Fills page_ and sets changed_ for the rows that differ. Those rows get all page roles,
    // because a row now showing another sample may also change its alarm colour and shade.
    analysis::fillTablePage(s_.record.samples, start, page_, changed_);
    emitRows(changed_, kPageRoles);
    markCursorRow(cursorRow);
}

void TableModel::refreshListed(const std::vector<int>& samples, int first, int cursorRow) {
    times_.emplace(record::timeFormatterOf(s_.chartContext()));
    // A list page and a record page of the same start are different pages.
    if (page_.start == first) page_.start = -1;
    analysis::fillTablePageOf(s_.record.samples, samples, first, page_, changed_);
    emitRows(changed_, kPageRoles);
    markCursorRow(cursorRow);
}

void TableModel::refreshTimes() {
    // Rows keep their samples and only their date and time texts change, so every row is signalled
    // for DisplayRole alone.
    times_.emplace(record::timeFormatterOf(s_.chartContext()));
    std::bitset<analysis::kTableRows> all;
    all.set();
    emitRows(all, kTextRoles);
}

void TableModel::markCursorRow(int cursorRow) {
    // No signal when the cursor stays on the same row.
    if (cursorRow != cursorRow_) {
        const int previous = cursorRow_;
        cursorRow_ = cursorRow;
        // Cell by cell: a view repaints a single changed cell, but the whole of a wider range.
        const int columns = columnCount();
        for (int row : {previous, cursorRow}) {
            // Rows already in changed_ were signalled with the shade role by refresh, so they are
            // skipped here, as are -1 and out-of-range rows. Example: a cursor moving from row 3
            // to row 4 in 6 columns sends 12 single-cell signals.
            if (row < 0 || row >= analysis::kTableRows || changed_[static_cast<std::size_t>(row)])
                continue;
            for (int c = 0; c < columns; ++c)
                emit dataChanged(index(row, c), index(row, c), kShadeRoles);
        }
    }
}

void TableModel::emitRows(const std::bitset<analysis::kTableRows>& rows, const QList<int>& roles) {
    // One signal per run of neighbouring rows.
    const int last = columnCount() - 1;
    // Example: with rows 2, 3, 4 and 9 set, two signals go out, one for rows 2 to 4 and one for
    // row 9, each across every column.
    for (int row = 0; row < analysis::kTableRows;) {
        if (!rows[static_cast<std::size_t>(row)]) {
            ++row;
            continue;
        }
        int end = row;
        while (end + 1 < analysis::kTableRows && rows[static_cast<std::size_t>(end + 1)]) ++end;
        emit dataChanged(index(row, 0), index(end, last), roles);
        row = end + 1;
    }
}

void TableModel::setAlarmCheck(const analysis::AlarmSettings& settings) {
    alarmCheck_ = settings;
    // The column is found once here. It is -1 when the layout lacks the channel, which makes
    // isAlarmCell false everywhere.
    alarmColumn_ = columnOf(settings.channel);
    alarmColour_ = QColor::fromRgb(settings.colour);
    // A light tint of the alarm colour behind the coloured text.
    alarmShade_ =
        QColor::fromRgbF(0.75f + 0.25f * alarmColour_.redF(), 0.75f + 0.25f * alarmColour_.greenF(),
                         0.75f + 0.25f * alarmColour_.blueF());
    std::bitset<analysis::kTableRows> all;
    all.set();
    // Every row is signalled, since any row may hold a cell that enters or leaves alarm.
    emitRows(all, kColourRoles);
}

void TableModel::clearAlarmCells() {
    alarmCheck_.reset();
    alarmColumn_ = -1;
    std::bitset<analysis::kTableRows> all;
    all.set();
    emitRows(all, kColourRoles);
}

bool TableModel::isAlarmCell(int row, int column) const {
    // Only the alarm channel's column can be in alarm. The value is then read from the row by
    // channel, not by column.
    if (!alarmCheck_ || column != alarmColumn_ || row < 0 || row >= analysis::kTableRows)
        return false;
    const analysis::PageRow& r = page_.rows[static_cast<std::size_t>(row)];
    // Unfilled rows never count as in alarm.
    return r.filled && analysis::isInAlarm(r.value[static_cast<std::size_t>(alarmCheck_->channel)],
                                           *alarmCheck_);
}

// rows are page row indexes. An index outside the page gives a line of empty tab-separated fields,
// because cellText returns nothing there.
QString TableModel::rowsAsText(const std::vector<int>& rows) const {
    const int columns = columnCount();
    QString out;
    for (int c = 0; c < columns; ++c) {
        if (c) out += QLatin1Char('\t');
        out += headerData(c, Qt::Horizontal).toString();
    }
    out += QLatin1Char('\n');
    for (int row : rows) {
        for (int c = 0; c < columns; ++c) {
            if (c) out += QLatin1Char('\t');
            out += cellText(row, c);
        }
        out += QLatin1Char('\n');
    }
    return out;
}

// key.rule is not hashed. That stays consistent with operator==, because equal keys still hash
// alike; keys that differ only in rule share a bucket.
size_t qHash(const TableCellPainter::CellKey& key, size_t seed) noexcept {
    return qHashMulti(seed, key.text, key.textColour, key.background, key.size.width(),
                      key.size.height(), key.alignment);
}

const QPixmap& TableCellPainter::drawn(const CellKey& key, const QFont& font,
                                       double pixelRatio) const {
    // Neither the font nor the pixel ratio is part of the key, yet both change every cell's
    // pixels, so the whole cache is dropped when either changes.
    if (font != font_ || pixelRatio != pixelRatio_) {
        cells_.clear();
        font_ = font;
        pixelRatio_ = pixelRatio;
    }
    auto it = cells_.find(key);
    if (it != cells_.end()) return *it;
    // Far more cells than a page shows: start again rather than grow without end.
    if (cells_.size() >= kDrawnCells) cells_.clear();
    // Sized in device pixels and tagged with the ratio. At ratio 2, a 60x20 cell becomes a 120x40
    // pixmap that is drawn at 60x20.
    QPixmap image(key.size * pixelRatio);
    image.setDevicePixelRatio(pixelRatio);
    // The fill gives every pixel a value, so copying the image covers the whole cell.
    image.fill(QColor::fromRgba(key.background));
    {
        QPainter p(&image);
        const QRectF cell(QPointF(0, 0), QSizeF(key.size));
        if (!key.text.isEmpty()) {
            const QFontMetricsF metrics(font);
            // The text box is the rounded-up advance plus one pixel wide and the rounded-up line
            // height tall. Its position is rounded to whole pixels below.
            const QSizeF size(std::ceil(metrics.horizontalAdvance(key.text)) + 1.0,
                              std::ceil(metrics.height()));
            const QRectF room = cell.adjusted(kCellMargin, 0, -kCellMargin, 0);
            double x = room.left();
            // Right alignment wins over centring; the text is left-aligned when neither flag is
            // set.
            if (key.alignment & Qt::AlignRight)
                x = room.right() - size.width();
            else if (key.alignment & Qt::AlignHCenter)
                x = room.center().x() - size.width() / 2;
            const QPointF at(std::round(x), std::round(room.center().y() - size.height() / 2));
            p.setFont(font);
            p.setPen(QColor::fromRgba(key.textColour));
            // drawText takes a baseline point, so the ascent is added to the top of the box.
            p.drawText(at + QPointF(0.0, metrics.ascent()), key.text);
        }
        // The rules below and to the right of the cell.
        const QColor rule = QColor::fromRgba(key.rule);
        const int w = key.size.width(), h = key.size.height();
        p.fillRect(QRect(0, h - 1, w, 1), rule);
        p.fillRect(QRect(w - 1, 0, 1, h), rule);
    }
    // insert returns the stored pixmap. paint uses the reference at once, before the cache can
    // change again.
    return *cells_.insert(key, image);
}

void TableCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    CellKey key;
    key.size = option.rect.size();
    // A selected cell takes the highlight colour, which hides any alarm or cursor shade.
    if (selected) {
        key.background = palette.color(group, QPalette::Highlight).rgba();
    } else {
        const QVariant shade = index.data(Qt::BackgroundRole);
        // What the view's own background shows under a cell without a shade of its own.
        const QPalette::ColorGroup viewGroup =
            !(option.state & QStyle::State_Enabled) ? QPalette::Disabled : group;
        key.background = shade.isValid() ? shade.value<QColor>().rgba()
                                         : palette.color(viewGroup, QPalette::Base).rgba();
    }
    key.text = index.data(Qt::DisplayRole).toString();
    // Blank cells leave text colour and alignment at 0 in the key, so all blank cells of one size
    // and background share one pixmap.
    if (!key.text.isEmpty()) {
        const QVariant colour = index.data(Qt::ForegroundRole);
        QColor pen =
            colour.isValid() ? colour.value<QColor>() : palette.color(group, QPalette::Text);
        // A cell's own foreground, such as the alarm colour, is kept even when selected; other
        // text switches to the highlighted-text colour.
        if (selected && !colour.isValid()) pen = palette.color(group, QPalette::HighlightedText);
        key.textColour = pen.rgba();
        key.alignment = static_cast<int>(index.data(Qt::TextAlignmentRole).value<Qt::Alignment>());
    }
    key.rule = palette.color(group, QPalette::Midlight).rgba();
    painter->drawPixmap(option.rect.topLeft(),
                        drawn(key, option.font, painter->device()->devicePixelRatioF()));
    // Focus is not part of the key, so the focus frame is drawn over the copied pixmap each time
    // and never cached.
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.backgroundColor =
            palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
        const QWidget* w = option.widget;
        (w ? w->style() : QApplication::style())
            ->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, w);
    }
}

} // namespace yavlo::app
