#pragma once
// The response parser: tokenizer over the receive buffer and the answer handling.

#include <string_view>

namespace yavlo {

struct Session;

// Tokenizer (reads the next token of rxBuf). `nullptr` for none.
const char* nextToken(Session& s, bool restart);
int delimits(Session& s, char c);
char isCommand(Session& s);
int lookupCommand(const char* token, const char* word);
std::string_view isString(Session& s);
int isNumber(Session& s);
char isCharacter(Session& s);
int isHexNumber(Session& s);
int hex2Dec(char c);

// Parses the line in rxBuf (rxLen characters, three NULs after it).
void eiPaser(Session& s);
void analysisComPortData(Session& s);
// Copies a line into rxBuf (cut to 1024 characters) and parses it.
void parseLine(Session& s, std::string_view line);

} // namespace yavlo
