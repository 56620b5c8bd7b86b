# The release's entry in debian/changelog, the project's changelog. The Debian packages take
# their version from it; a release that changes it and not project() (or the other way round)
# stops here rather than shipping two versions. Sets DACTYRA_RELEASE_DATE, the entry's date
# as YYYY-MM-DD.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog dactyra_changelog_head LIMIT_COUNT 1)
if(NOT dactyra_changelog_head MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
  message(FATAL_ERROR "debian/changelog: no version in its first line")
elseif(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog says ${CMAKE_MATCH_1}, project() says ${PROJECT_VERSION}")
endif()
# The release's date (the AppStream metainfo lists it) from its entry's trailer line:
# " -- NAME <ADDRESS>  Mon, 02 Jun 2025 12:00:00 +0000".
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog dactyra_changelog_trailer
     REGEX "^ -- " LIMIT_COUNT 1)
set(dactyra_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(dactyra_changelog_trailer MATCHES ", ([0-9][0-9]?) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  list(FIND dactyra_months ${CMAKE_MATCH_2} dactyra_month)
endif()
if(NOT DEFINED dactyra_month OR dactyra_month LESS 0)
  message(FATAL_ERROR "debian/changelog: no date in the first entry's trailer line")
endif()
math(EXPR dactyra_month "${dactyra_month} + 101")
math(EXPR dactyra_day "${CMAKE_MATCH_1} + 100")
string(SUBSTRING ${dactyra_month} 1 2 dactyra_month)
string(SUBSTRING ${dactyra_day} 1 2 dactyra_day)
set(DACTYRA_RELEASE_DATE ${CMAKE_MATCH_3}-${dactyra_month}-${dactyra_day})
