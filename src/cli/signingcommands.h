#pragma once
// The signing commands of yavlo-cli: key pairs, signatures and their verification in minisign's
// formats, so that Debian's minisign checks what Yavlo signs and the other way round.
//
//   yavlo-cli keygen --signer NAME [--no-password] [--out DIR] [--force]
//   yavlo-cli sign FILE --meaning WORD [--key PATH] [--force]
//   yavlo-cli verify FILE [--pub PATH ...]
//
// sign and verify write their result to the audit trail unless `audit` is false (--no-archive).
//
// A passphrase is read from the terminal without echo, or as one line from standard input when
// that is not a terminal.

#include <QString>
#include <QStringList>

namespace yavlo::cli {

// verify's exit codes besides 0 (every signature valid) and 1 (no signature, or an error).
enum VerifyExit : int { kSignatureChanged = 4, kSignatureUntrusted = 5, kSignatureDamaged = 6 };

bool isSigningCommand(const QString& command);
int runSigningCommand(const QString& command, const QStringList& args, bool audit = true);
// The lines of the usage text for these commands.
const char* signingUsage();

} // namespace yavlo::cli
