// Connection strings shown without their passwords: every way libpq takes a password.
#include <gtest/gtest.h>

#include "database/connection_string.h"

namespace dactyra {
namespace {

TEST(ConnectionStringTest, PasswordsAreTakenOut) {
  struct Case {
    const char* given;
    const char* shown;
    const char* reason;
  };
  const Case cases[] = {
      {"postgresql://u:secret@host:5432/db", "postgresql://u@host:5432/db", "the user's password"},
      {"postgres://u:se%3Acret@h/db?sslmode=require", "postgres://u@h/db?sslmode=require",
       "the other scheme, an escaped colon, sslmode kept"},
      {"postgresql://u@h/db?password=secret&sslmode=verify-full",
       "postgresql://u@h/db?sslmode=verify-full", "a password parameter"},
      {"postgresql://h/db?sslmode=require&pass%77ord=secret", "postgresql://h/db?sslmode=require",
       "a parameter whose name is escaped"},
      {"postgresql://h/db?password=a&password=b", "postgresql://h/db", "two of them"},
      {"postgresql://u:p@h1:1,h2:2/db?target_session_attrs=any",
       "postgresql://u@h1:1,h2:2/db?target_session_attrs=any", "several hosts"},
      {"postgresql://host/db", "postgresql://host/db", "nothing to take out"},
      {"host=h password=secret dbname=db", "host=h dbname=db", "key=value words"},
      {"host=h password = 'se cr\\'et' dbname=db", "host=h dbname=db",
       "a quoted value with spaces and an escaped quote"},
      {"password=se\\ cret host=h", "host=h", "an escaped space"},
      {"host=h password='unterminated", "host=h", "what can not be read is dropped"},
      {"host=h passwordless", "host=h", "a word without a value ends the reading"},
      {"service=gallery", "service=gallery", "a service: its password is in the service file"},
      {"password=h postgresql://u:secret0=h", "",
       "a word that is no key, which taken alone would read as a URI with a password"},
      {"postgresql://h?password=x/&application_name=u:secret@db",
       "host='h' application_name='u:secret@db'",
       "the parameter's / kept a later @ from ending a user's part: libpq's reading is shown"},
      {"postgresql://h?password=x/&a=u:secret@db", "",
       "the same with a parameter libpq does not know: nothing to show"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConnectionStringWithoutPassword(c.given), c.shown) << c.reason;
  }
}

TEST(ConnectionStringTest, OnlyUrisNameTheServerByThemselves) {
  EXPECT_TRUE(IsPostgreSqlUri("postgresql://h/db"));
  EXPECT_TRUE(IsPostgreSqlUri("postgres://h/db"));
  EXPECT_FALSE(IsPostgreSqlUri("/home/station/postgresql://x.db"));
  EXPECT_FALSE(IsPostgreSqlUri("DactyraDemo.db"));
}

}  // namespace
}  // namespace dactyra
