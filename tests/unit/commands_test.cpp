// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/commands.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "settings/settings.h"
#include "support/glib_memory.h"

namespace tarnu {
namespace {

class ZoomTest : public testing::Test {
 protected:
  void SetUp() override { directory_ = takeString(g_dir_make_tmp("tarnu-zoom-XXXXXX", nullptr)); }
  void TearDown() override { ASSERT_EQ(system(("rm -rf '" + directory_ + "'").c_str()), 0); }
  SettingsStore store() { return SettingsStore(directory_ + "/settings.ini", "https://a.example"); }
  std::string directory_;
};

TEST_F(ZoomTest, FirstStepsFromNothingStored) {
  store().setZoom(zoomedIn(store().zoom()));
  EXPECT_EQ(store().zoom(), 1.1);
  ASSERT_EQ(system(("rm -f '" + directory_ + "/settings.ini'").c_str()), 0);
  store().setZoom(zoomedOut(store().zoom()));
  EXPECT_EQ(store().zoom(), 0.9);
}

TEST_F(ZoomTest, TwentyZoomInsEndExactlyAtTheTop) {
  std::vector<double> stored;
  for (int i = 0; i < 22; ++i) {
    store().setZoom(zoomedIn(store().zoom()));
    stored.push_back(store().zoom());
  }
  EXPECT_EQ(stored[0], 1.1);
  EXPECT_EQ(stored[1], 1.2000000000000002);
  EXPECT_EQ(stored[2], 1.3000000000000003);
  EXPECT_LT(stored[18], 3.0);
  EXPECT_EQ(stored[19], 3.0);
  EXPECT_EQ(stored[21], 3.0);
}

TEST_F(ZoomTest, SixZoomOutsEndExactlyAtTheBottom) {
  std::vector<double> stored;
  for (int i = 0; i < 8; ++i) {
    store().setZoom(zoomedOut(store().zoom()));
    stored.push_back(store().zoom());
  }
  EXPECT_EQ(stored, (std::vector<double>{0.9, 0.8, 0.7000000000000001, 0.6000000000000001,
                                         0.5000000000000001, 0.5, 0.5, 0.5}));
}

TEST_F(ZoomTest, ActualSize) {
  store().setZoom(2.5);
  store().setZoom(kZoomReset);
  EXPECT_EQ(store().zoom(), 1.0);
}

TEST(SupportUrl, Subject) {
  EXPECT_EQ(supportUrl("help@example.org"),
            "mailto:help@example.org?subject=Tarnu%20Mail%20for%20Linux");
}

}  // namespace
}  // namespace tarnu
