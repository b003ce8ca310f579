// Fuzz target for the ini reader: any bytes are parsed as a profile file and
// every section and key read back; the bytes of an untouched document are
// the input, and a value set is read back as set.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ini/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  platform::ini::Document doc;
  doc.parse(bytes);
  if (doc.bytes() != bytes) __builtin_trap();
  for (const std::string& section : doc.sections())
    for (const std::string& key : doc.keys(section)) {
      const std::string value = doc.get_string(section, key);
      platform::ini::leading_int(value);
      platform::ini::leading_double(value);
    }
  const auto sections = doc.sections();
  const std::string section = sections.empty() ? std::string("s") : sections.front();
  if (doc.set(section, "fuzz_key", "value")) {
    if (doc.get_string(section, "fuzz_key") != "value") __builtin_trap();
    platform::ini::Document again;
    again.parse(doc.bytes());
    if (again.get_string(section, "fuzz_key") != "value") __builtin_trap();
  }
  doc.remove_key(section, "fuzz_key");
  doc.remove_section(section);
  return 0;
}
