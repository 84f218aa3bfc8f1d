// Small bound-parameter queries for the runtime's own tables (services, consecutives).
#pragma once
#include <string>
#include <vector>

namespace zade {

// First row of a query, each column as text; false when there is none.
bool queryRow(const std::string& text, const std::vector<std::string>& binds, std::vector<std::string>& out);
// Every row of a query (use only for small, bounded results).
std::vector<std::vector<std::string>> queryRows(const std::string& text, const std::vector<std::string>& binds);
// Runs a statement; returns the rows it changed.
long long execute(const std::string& text, const std::vector<std::string>& binds = {});

}  // namespace zade
