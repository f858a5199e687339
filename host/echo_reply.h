// The reply to a page's text that is not a command: "1", then the JSON of an echo record (a
// version record when the text asks for the version) whose Content is the text.
#pragma once

#include <cstddef>
#include <string>

std::string MakeEchoReply(std::string text);

// The size of MakeEchoReply's reply to this text, or a little more; found without building the
// reply, which escaping can make six times the text, so that one that could not be sent is
// never made.
std::size_t EchoReplySize(const std::string& text);
