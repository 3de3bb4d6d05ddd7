#pragma once
// The message the pump fuzz targets read into: no fields of its own.

#include "pellam_pump_message.h"

namespace PumpFuzz {

class FuzzMessage : public Pellam::Networking::Message {
public:
  explicit FuzzMessage(Pellam::Networking::MessageCode c = 0) { code = c; }
  void release() override { delete this; }
  void serialize(SerializeInfo &, Pellam::Buffer &) override {}
  Pellam::Err deserializeBody(DeserializeInfo &, Pellam::Buffer &) override { return Pellam::Err(); }
};

} // namespace PumpFuzz
