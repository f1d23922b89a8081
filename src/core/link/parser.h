#pragma once
// The response parser: tokenizer over the receive buffer and the answer handling.

#include <string_view>

namespace yavlo {
struct Session;
} // namespace yavlo

namespace yavlo::link {

// Tokenizer: returns the next token of rxBuf and moves past it; `nullptr` for none.
const char* nextToken(Session& s, bool restart);
int delimits(Session& s, char c);
// Each read... consumes the next token and returns it in its form (0 / empty when none).
char readCommand(Session& s);
int lookupCommand(const char* token, const char* word);
std::string_view readString(Session& s);
int readNumber(Session& s);
char readCharacter(Session& s);
int readHexNumber(Session& s);
int hex2Dec(char c);

// Parses the line in rxBuf (rxLen characters, three NULs after it).
void parseRxLine(Session& s);
// Copies a line into rxBuf (cut to 1024 characters) and parses it.
void parseLine(Session& s, std::string_view line);

} // namespace yavlo::link
