#pragma once
// The single-instance objects on Windows: a named mutex and a hidden message-only window, named
// after the identifier.
#include <string>
#include <vector>

#include "platform/single_instance.h"

namespace tovika::platform::win32 {

std::wstring single_instance_mutex_name(const std::string& identifier);   // "<id>-sim"
std::wstring single_instance_class_name(const std::string& identifier);   // "<id>-sic"
std::wstring single_instance_window_name(const std::string& identifier);  // "<id>-siw"

// The process's arguments from its UTF-16 command line, program first, in UTF-8 (the narrow argv
// of main is in the ANSI code page and loses what it cannot hold).
std::vector<std::string> command_line_arguments();

// As claim_single_instance, with the arguments given. The window belongs to the calling thread,
// which must pump messages for the callback to run.
std::unique_ptr<SingleInstance> claim_single_instance_with(const std::string& identifier, std::vector<std::string> args,
                                                           SecondLaunchCallback on_second_launch);

// The copy-data message layout: dwData = kCopyDataTag; the payload is UTF-16 strings, each
// ended by a NUL: the working directory, then every argument.
inline constexpr unsigned long kCopyDataTag = 0x544F5631;  // "TOV1"
std::wstring encode_launch(const std::wstring& cwd, const std::vector<std::wstring>& args);
// False when the payload is not of that layout (its size is odd or its last string is unended).
bool decode_launch(const void* data, std::size_t bytes, std::string& cwd, std::vector<std::string>& args);

}  // namespace tovika::platform::win32
