#pragma once

#include "system/Logger.h"

#include <string>
#include <string_view>

namespace Log {
// Reduces a compiler function signature (__PRETTY_FUNCTION__) to the
// qualified name: "void System::ReadFile(const char*)" -> "System::ReadFile",
// "T EnumMapper<T>::Get(int) [with T = char]" -> "EnumMapper<char>::Get".
std::string QualifiedFunctionName(std::string_view signature);

// "[" + qualified name + "():" + line + "]: " as a wide string.
std::wstring MakePrefix(const char* signature, int line);
} // namespace Log

// One macro builds the prefix from the calling function and line; it is made
// once per call site (per template instantiation) and kept.
#define LUMO_LOG(level, ...)                                                                                 \
    do {                                                                                                     \
        static const std::wstring lumoLogPrefix_ = ::Log::MakePrefix(__PRETTY_FUNCTION__, __LINE__);         \
        ::Logger::Instance().Print((level), lumoLogPrefix_.c_str(), __VA_ARGS__);                            \
    } while (0)

#define LUMO_LOG_WIDE(level, ...)                                                                            \
    do {                                                                                                     \
        static const std::wstring lumoLogPrefix_ = ::Log::MakePrefix(__PRETTY_FUNCTION__, __LINE__);         \
        ::Logger::Instance().PrintWide((level), lumoLogPrefix_.c_str(), __VA_ARGS__);                        \
    } while (0)

#define LOG_INFO(...) LUMO_LOG(::LogLevel::Info, __VA_ARGS__)
#define LOG_WARNING(...) LUMO_LOG(::LogLevel::Warning, __VA_ARGS__)
#define LOG_ERROR(...) LUMO_LOG(::LogLevel::Error, __VA_ARGS__)
