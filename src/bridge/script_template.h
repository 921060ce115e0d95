#pragma once

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/system/expected.h"

namespace zorvik {

// What the placeholders of one template stand for. "__TEMPLATE_<name>__" takes the JSON value
// `json[name]`, decoded in the page; "__RAW_<name>__" takes `raw[name]` as it is.
struct TemplateValues {
  std::map<std::string, nlohmann::json, std::less<>> json;
  std::map<std::string, std::string, std::less<>> raw;
};

// The script expression that yields `value` in the page: "JSON.parse('" + its JSON text with
// every backslash and single quote escaped + "')".
std::string embed_json(const nlohmann::json& value);

// Fills every placeholder of `text` in one pass: inserted values are never searched for
// placeholders themselves. A placeholder without a value is an error.
Expected<std::string> fill_template(std::string_view text, const TemplateValues& values);

}  // namespace zorvik
