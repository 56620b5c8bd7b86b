// Connection strings of PostgreSQL servers as the user gives them (a postgresql:// URI or
// libpq's key=value words), and the same text without its password: what the status bar
// shows, messages name and the settings file keeps.
#pragma once

#include <string>

namespace dactyra {

// Begins with postgresql:// or postgres:// (the schemes libpq reads).
bool IsPostgreSqlUri(const std::string& text);

// The connection string with every password taken out: the password of a URI's user
// ("user:secret@") and every password parameter ("?password=...", "password=..." among
// key=value words, the key's letters also percent-encoded). What can not be read past (an
// unterminated quote, a word that is no key) is dropped with whatever follows it. Text that
// is neither form is returned as it is only when it holds no "=" and no "@". Whatever is
// left, libpq reads no password in it; where taking parts out would let it read one, the
// result is libpq's reading of the original as key='value' words without the password.
std::string ConnectionStringWithoutPassword(const std::string& text);

}  // namespace dactyra
