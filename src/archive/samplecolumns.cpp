/*
 * Converts a record's samples to and from the column blobs the archive stores. Each time becomes
 * wall-clock seconds packed as a little-endian int64. Each channel the store has becomes its
 * doubles packed bit for bit as little-endian 64-bit words. Unpacking checks that each blob holds
 * exactly count values before trusting it.
 */
#include "archive/samplecolumns.h"

#include <QtEndian>
#include <cstring>

#include "archive/recordfacts.h"
#include "core/record/store.h"

namespace yavlo::archive {

namespace {

// Copies each double's bit pattern into a uint64, so the IEEE-754 value is stored unchanged in
// little-endian order on any host.
QByteArray packValues(const double* values, int n) {
    QByteArray out(static_cast<qsizetype>(n) * 8, Qt::Uninitialized);
    char* p = out.data();
    for (int i = 0; i < n; ++i, p += 8) {
        uint64_t bits = 0;
        std::memcpy(&bits, &values[i], 8);
        qToLittleEndian(bits, p);
    }
    return out;
}

// A missing column unpacks to an empty vector and still counts as valid. A present one must be
// exactly n × 8 bytes: 100 samples need 800.
bool unpackValues(const std::optional<QByteArray>& column, int n, std::vector<double>& out) {
    out.clear();
    if (!column) return true;
    if (column->size() != static_cast<qsizetype>(n) * 8) return false;
    out.resize(static_cast<std::size_t>(n));
    const char* p = column->constData();
    for (int i = 0; i < n; ++i, p += 8) {
        const uint64_t bits = qFromLittleEndian<uint64_t>(p);
        std::memcpy(&out[static_cast<std::size_t>(i)], &bits, 8);
    }
    return true;
}

} // namespace

SampleColumns packSamples(const record::SampleStore& st) {
    SampleColumns c;
    c.count = st.loggedLength;
    // Times pass through wallClockSeconds one by one, so the column matches the samples table's
    // form.
    c.timeLocal = QByteArray(static_cast<qsizetype>(c.count) * 8, Qt::Uninitialized);
    char* p = c.timeLocal.data();
    for (int i = 0; i < c.count; ++i, p += 8)
        qToLittleEndian(static_cast<int64_t>(wallClockSeconds(st.times[i])), p);
    if (st.temperature) c.temperature = packValues(st.temperature, c.count);
    if (st.temperature2) c.temperature2 = packValues(st.temperature2, c.count);
    if (st.humidity) c.humidity = packValues(st.humidity, c.count);
    return c;
}

bool unpackSamples(const SampleColumns& c, ArchivedSamples& out) {
    const int n = c.count;
    // A negative count, or a time blob of the wrong length, rejects the whole set before anything
    // is read.
    if (n < 0 || c.timeLocal.size() != static_cast<qsizetype>(n) * 8) return false;
    out.timeLocal.resize(static_cast<std::size_t>(n));
    const char* p = c.timeLocal.constData();
    for (int i = 0; i < n; ++i, p += 8)
        out.timeLocal[static_cast<std::size_t>(i)] = qFromLittleEndian<int64_t>(p);
    // Stops at the first channel whose length does not match, leaving out partly filled.
    return unpackValues(c.temperature, n, out.temperature) &&
           unpackValues(c.temperature2, n, out.temperature2) &&
           unpackValues(c.humidity, n, out.humidity);
}

} // namespace yavlo::archive
