// Writes OPZ books for tests and benchmarks: a package document with a cover,
// numbered markup pages and a back cover, packed with the OPZ fixture writer.
#pragma once
#include <string>

namespace lt::test {

// Writes an OPZ archive at path whose book folder is folder and whose package
// document "<folder>.opf" lists a cover image, pages markup pages and a back
// cover image, in that order.
void WriteGeneratedBook(const std::string& path, const std::string& folder, int pages);

}  // namespace lt::test
