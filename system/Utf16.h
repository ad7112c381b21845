#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Names cross into the operating system as UTF-8 on Linux and as UTF-16 on
// Windows (its wide "W" functions); the engine keeps them as UTF-8 strings
// everywhere and converts here, in one place.
namespace System {

// Bytes that are no UTF-8 (a stray continuation byte, a truncated or
// overlong sequence, an encoded surrogate, past U+10FFFF) become U+FFFD, so
// such a name reaches no file rather than a different one.
std::u16string Utf16FromUtf8(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view utf16);

// std::filesystem reads a plain string in the system's narrow encoding,
// which on Windows is a code page, not UTF-8: paths are made and read back
// through these.
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string Utf8FromPath(const std::filesystem::path& path);

#ifdef _WIN32
// The name for the wide functions (wchar_t is a UTF-16 unit there).
std::wstring WideName(const std::string& utf8);
std::string Utf8FromWide(std::wstring_view wide);
#endif

} // namespace System
