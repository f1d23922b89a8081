#pragma once
// Why the archive could not do what was asked.

namespace yavlo::archive {

enum class Failure {
    None,
    NotADataFile, // the bytes offered for filing are not a data file
    Locked,       // another program kept the archive busy past the wait
    Damaged,      // the archive file is damaged: never written into
    NotWritten,   // writing failed (disk full, a file-size limit, no permission); nothing kept
    NewerSchema,  // made by a newer program that this one does not know
    NotFound,     // no record matches
    Ambiguous,    // a hash prefix matches more than one record
    Other,
};

} // namespace yavlo::archive
