#include "database/connection_string.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstring>

namespace dactyra {

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A URI part with its %XX escapes decoded (a malformed escape stays as it is).
std::string PercentDecoded(const std::string& text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += text[i];
  }
  return decoded;
}

std::string UriWithoutPassword(const std::string& text) {
  const size_t authority = text.find("://") + 3;
  // As libpq reads it: the user's part ends at the first "@" met before any "/".
  const size_t end_of_user = text.find_first_of("@/", authority);
  std::string result = text.substr(0, authority);
  size_t rest = authority;
  if (end_of_user != std::string::npos && text[end_of_user] == '@') {
    const std::string user_info = text.substr(authority, end_of_user - authority);
    result += user_info.substr(0, user_info.find(':')) + "@";
    rest = end_of_user + 1;
  }
  const size_t query = text.find('?', rest);
  result += text.substr(rest, query == std::string::npos ? std::string::npos : query - rest);
  if (query == std::string::npos) return result;

  std::string kept;
  size_t start = query + 1;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string parameter = text.substr(start, end - start);
    const std::string key = PercentDecoded(parameter.substr(0, parameter.find('=')));
    if (!parameter.empty() && key != "password") {
      kept += (kept.empty() ? "" : "&") + parameter;
    }
    start = end + 1;
  }
  return kept.empty() ? result : result + "?" + kept;
}

bool IsSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsKey(const std::string& word) {
  if (word.empty()) return false;
  for (const char c : word) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// libpq's key=value words: a key, "=", then a value in single quotes (with \' and \\) or
// up to the next white space (with backslash escapes).
std::string WordsWithoutPassword(const std::string& text) {
  std::string result;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && IsSpace(text[i])) ++i;
    if (i >= n) break;
    const size_t key_start = i;
    while (i < n && text[i] != '=' && !IsSpace(text[i])) ++i;
    const std::string key = text.substr(key_start, i - key_start);
    while (i < n && IsSpace(text[i])) ++i;
    // libpq's keys are words of letters, digits and underscores; anything else is not
    // readable past here (and kept, it could read as something else, a URI).
    if (i >= n || text[i] != '=' || !IsKey(key)) break;
    ++i;
    while (i < n && IsSpace(text[i])) ++i;
    const size_t value_start = i;
    bool closed = true;
    if (i < n && text[i] == '\'') {
      closed = false;
      for (++i; i < n; ++i) {
        if (text[i] == '\\' && i + 1 < n) {
          ++i;
        } else if (text[i] == '\'') {
          ++i;
          closed = true;
          break;
        }
      }
    } else {
      while (i < n && !IsSpace(text[i])) {
        if (text[i] == '\\' && i + 1 < n) ++i;
        ++i;
      }
    }
    if (!closed) break;
    if (key != "password") {
      result += (result.empty() ? "" : " ") + key + "=" + text.substr(value_start, i - value_start);
    }
  }
  return result;
}

// Whether libpq, reading text, would find a password in it.
bool HoldsPassword(const std::string& text) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
  PQfreemem(error);
  if (options == nullptr) return false;
  bool found = false;
  for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr &&
        option->val[0] != '\0') {
      found = true;
    }
  }
  PQconninfoFree(options);
  return found;
}

// libpq's own reading of text as key='value' words, the password left out; empty when
// libpq can not read it.
std::string ReadWordsWithoutPassword(const std::string& text) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
  PQfreemem(error);
  if (options == nullptr) return "";
  std::string words;
  for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (option->val == nullptr || option->val[0] == '\0' ||
        std::strcmp(option->keyword, "password") == 0) {
      continue;
    }
    std::string value;
    for (const char* c = option->val; *c != '\0'; ++c) {
      if (*c == '\'' || *c == '\\') value += '\\';
      value += *c;
    }
    words += (words.empty() ? "" : " ") + std::string(option->keyword) + "='" + value + "'";
  }
  PQconninfoFree(options);
  return words;
}

}  // namespace

bool IsPostgreSqlUri(const std::string& text) {
  return StartsWith(text, "postgresql://") || StartsWith(text, "postgres://");
}

namespace {

std::string TakenOut(const std::string& text) {
  if (IsPostgreSqlUri(text)) return UriWithoutPassword(text);
  if (text.find('=') == std::string::npos && text.find('@') == std::string::npos) return text;
  return WordsWithoutPassword(text);
}

}  // namespace

std::string ConnectionStringWithoutPassword(const std::string& text) {
  const std::string shown = TakenOut(text);
  // Taking parts out can change how the rest reads (a "/" gone from a URI's parameters lets
  // a later "@" end a user's part): what libpq would read a password in, or what would lose
  // more when taken out again, is shown as libpq reads the original instead.
  if (HoldsPassword(shown) || TakenOut(shown) != shown) return ReadWordsWithoutPassword(text);
  return shown;
}

}  // namespace dactyra
