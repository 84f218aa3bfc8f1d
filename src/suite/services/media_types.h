// The media types of the files the system serves, offers and mails, by extension: one table,
// so a file goes out under the same type whichever way it leaves.
#pragma once
#include <string>
#include <vector>

namespace zade {

struct MediaType {
  const char* extension;  // lower case, without the dot
  const char* type;       // as sent in Content-Type
};

// Every extension the system names a type for.
const std::vector<MediaType>& mediaTypes();

// The type of a file by its extension, case ignored; application/octet-stream when the table
// has none.
std::string mediaTypeOf(const std::string& path);

}  // namespace zade
