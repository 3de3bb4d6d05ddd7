// The exported interface, used the way an outside caller does: through the
// shared library and its public headers only.
#include <gtest/gtest.h>

#include "pellam_buffer.h"
#include "pellam_context.h"
#include "pellam_headers.h"

using namespace Pellam;
using namespace Pellam::Networking;

TEST(AbiTest, StartUpWorkAndShutDownThroughTheSharedLibrary) {
  EXPECT_EQ(0x10000u, getPellamNetworkingABIVersion());
  NetworkingContext *ctx = getPellamNetworkingContext();
  ASSERT_NE(nullptr, ctx);
  NetworkingContextInitializerRAII init;
  ZnUtils::CharString text;
  ASSERT_TRUE(init.initializeDefault("$$temp", text)) << text.c_str();
  EXPECT_EQ(1, ctx->clientWorkerCount());
  Buffer b;
  EXPECT_EQ(5, b.appendf("%d", 12345));
  Headers h;
  h.set("Host", -1, "example", -1, false);
  EXPECT_STREQ("Host", h.enumerate().keyName());
  Err err;
  EXPECT_FALSE(ctx->initializeProcess(err));
  EXPECT_EQ(-814, err.code);
  init.deinitialize(false);
  EXPECT_EQ(0, ctx->clientWorkerCount());
}
