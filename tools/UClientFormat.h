// UClientFormat: turns a decoded listing into text for people (a table) or for
// programs (JSON). Names and descriptions are single-byte text of unknown
// encoding: the table shows non-printable bytes as \xNN, JSON maps every byte
// to the code point of the same value, so nothing is lost or mis-decoded.
#pragma once
#include <string>
#include <vector>

#include "tools/UClientWire.h"

namespace UClientFormat {

std::string AddressText(const UClientWire::SListedServer& server);  // "%d.%d.%d.%d"
std::string JsonString(const std::string& bytes);                   // quoted, escaped
std::string Table(const std::vector<UClientWire::SListedServer>& servers);
std::string Json(const std::vector<UClientWire::SListedServer>& servers);

}  // namespace UClientFormat
