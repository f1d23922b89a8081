#include "core/record/record.h"

#include "core/record/datafile.h"

namespace yavlo::record {

void Record::drop() {
    samples.loggedLength = 0;
    id.clear();
    source = RecordSource{};
    file.clear();
    complete = false;
    alarmLimits.reset();
}

std::string dataSourceCaption(const Record& r, const std::string& word) {
    if (r.namesLogger()) return word + ": ID= " + r.id;
    return word + ": FILE= " + shortFileName(r.file);
}

} // namespace yavlo::record
