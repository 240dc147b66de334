// Small makers of hostile input that costs the reader much: property lists
// nested deep in XML and in binary form, made in memory rather than stored.
#pragma once
#include <string>

namespace lt::test {

// An XML property list of depth nested arrays (4.5 MB for 300,000).
std::string DeepXmlPlist(int depth);
// A binary property list ("bplist00") of depth nested arrays, each holding
// the next; the innermost is empty.
std::string DeepBinaryPlist(int depth);
// A binary property list whose dictionary root holds, under "name", depth
// nested arrays, each holding the next fan times: a few hundred bytes that
// read as fan to the power depth objects.
std::string SharingBinaryPlist(int depth, int fan);

}  // namespace lt::test
