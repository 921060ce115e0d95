/*
 * Builds the handler that hands stored reply data back to a page. For "fetch" it reads the channel
 * id header, takes that item out of the shared store and returns it as JSON text or as bytes.
 */
#include "bridge/channel_module.h"

#include "bridge/header_values.h"

namespace zorvik {

CommandHandler make_channel_handler(std::shared_ptr<ChannelDataStore> store) {
  return [store = std::move(store)](const BridgeCall& call,
                                    std::string_view command) -> std::optional<CallReply> {
    if (command != "fetch")
      return std::nullopt;
    const std::string* header = find_header(call.headers, kChannelIdHeader);
    std::optional<std::uint32_t> id;
    // A header with bytes outside printable ASCII gets the same "missing" failure as an absent
    // header.
    if (header && is_printable_ascii(*header))
      id = parse_u32_decimal(*header);
    if (!id)
      return CallReply::failure("missing channel id header");
    auto data = store->take(*id);
    if (!data)
      return CallReply::failure("data not found");
    if (auto* json = std::get_if<std::string>(&*data))
      return CallReply::success_json(std::move(*json));
    return CallReply::success_bytes(std::move(std::get<Bytes>(*data)));
  };
}

}  // namespace zorvik
