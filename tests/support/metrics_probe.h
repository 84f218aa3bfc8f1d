// The value of one series of the process's figures as a scrape shows it, for tests that check
// what a path counted.
#pragma once
#include <string>

#include "suite/core/metrics.h"

namespace zade::test {

// The value of `series` (its name with its labels, as the text shows them) in `text`, or -1 when
// it is not there.
inline double seriesValue(const std::string& text, const std::string& series) {
  auto at = ("\n" + text).find("\n" + series + " ");
  return at == std::string::npos ? -1 : std::stod(text.substr(at + series.size() + 1));
}

// The same, scraped now.
inline double seriesNow(const std::string& series) { return seriesValue(metrics::scrapeText(), series); }

}  // namespace zade::test
