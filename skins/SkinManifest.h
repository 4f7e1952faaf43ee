#pragma once
// Every image of the three skin image sets: its name digits, pixel size, PNG format and
// whether its artwork differs between the sets. Plain C++ with no JUCE, so that the
// artwork generator, the resource tables and the tests read the same list.
//
// X(id, width, height, format, variance)
//   id        the digits of the file name: 061_01 is "VST_061_01.png", entry vst_061_01
//   format    Rgba (8-bit RGBA) or Rgb (8-bit RGB)
//   variance  Shared: the same bytes in all three sets
//             WhitePlatinum: White differs from Black, Platinum from both
//             PlatinumOnly: White holds Black's bytes, Platinum differs

#define TVQ_SKIN_IMAGES(X)                                                        \
    /* panel backgrounds; 1001 while "LINK OFF" is enabled and on */            \
    X(1000, 1016, 566, Rgba, WhitePlatinum)                                      \
    X(1001, 1016, 566, Rgba, WhitePlatinum)                                      \
    /* seven-segment digits 0 to 9, cell background, minus sign */              \
    X(000, 20, 28, Rgba, Shared)                                                 \
    X(001, 20, 28, Rgba, Shared)                                                 \
    X(002, 20, 28, Rgba, Shared)                                                 \
    X(003, 20, 28, Rgba, Shared)                                                 \
    X(004, 20, 28, Rgba, Shared)                                                 \
    X(005, 20, 28, Rgba, Shared)                                                 \
    X(006, 20, 28, Rgba, Shared)                                                 \
    X(007, 20, 28, Rgba, Shared)                                                 \
    X(008, 20, 28, Rgba, Shared)                                                 \
    X(009, 20, 28, Rgba, Shared)                                                 \
    X(018, 20, 28, Rgba, Shared)                                                 \
    X(020, 20, 28, Rgba, Shared)                                                 \
    /* nudge percentage badge (opaque) */                                       \
    X(022, 23, 12, Rgb, WhitePlatinum)                                           \
    /* level meter lit, unlit */                                                \
    X(030, 177, 12, Rgba, Shared)                                                \
    X(031, 177, 12, Rgba, Shared)                                                \
    /* release step LED, steps 0 to 3 */                                        \
    X(032, 7, 64, Rgba, WhitePlatinum)                                           \
    X(033, 7, 64, Rgba, WhitePlatinum)                                           \
    X(034, 7, 64, Rgba, WhitePlatinum)                                           \
    X(035, 7, 64, Rgba, WhitePlatinum)                                           \
    /* X-PAD strip normal, held; current pad silent, sounding; pad overlay */   \
    X(036, 188, 40, Rgba, Shared)                                                \
    X(037, 188, 40, Rgba, Shared)                                                \
    X(038, 36, 40, Rgba, Shared)                                                 \
    X(039, 36, 40, Rgba, Shared)                                                 \
    X(160, 36, 40, Rgba, Shared)                                                 \
    /* slide switch knobs: DEFAULT/USER, Release FX selector */                 \
    X(040, 30, 20, Rgba, Shared)                                                 \
    X(041, 28, 23, Rgba, Shared)                                                 \
    /* release lever at positions 0 to 3 */                                     \
    X(042_01, 58, 68, Rgba, WhitePlatinum)                                       \
    X(042_02, 58, 68, Rgba, WhitePlatinum)                                       \
    X(042_03, 58, 68, Rgba, WhitePlatinum)                                       \
    X(042_04, 58, 68, Rgba, WhitePlatinum)                                       \
    /* knobs: turning overlay, body, fixed overlay; large, small, X-PAD level */ \
    X(050, 64, 64, Rgba, Shared)                                                 \
    X(051, 64, 64, Rgba, Shared)                                                 \
    X(056, 64, 64, Rgba, Shared)                                                 \
    X(052, 44, 44, Rgba, Shared)                                                 \
    X(053, 44, 44, Rgba, Shared)                                                 \
    X(057, 44, 44, Rgba, Shared)                                                 \
    X(054, 34, 34, Rgba, Shared)                                                 \
    X(055, 34, 34, Rgba, Shared)                                                 \
    X(058, 34, 34, Rgba, Shared)                                                 \
    /* shadow of the Scene FX main knob */                                      \
    X(059, 84, 84, Rgba, Shared)                                                 \
    /* Tap, Bank shift: normal, down */                                         \
    X(060_01, 38, 38, Rgba, WhitePlatinum)                                       \
    X(060_02, 38, 38, Rgba, WhitePlatinum)                                       \
    X(061_01, 26, 26, Rgba, WhitePlatinum)                                       \
    X(061_02, 26, 26, Rgba, WhitePlatinum)                                       \
    /* Nudge: normal, down-left (minus), down-right (plus) */                   \
    X(062_01, 56, 26, Rgba, Shared)                                              \
    X(062_02, 56, 26, Rgba, Shared)                                              \
    X(062_03, 56, 26, Rgba, Shared)                                              \
    /* Scene FX buttons 0 to 9: lit 07k, bright 08k (unused), dark 09k */       \
    X(070_01, 80, 80, Rgba, Shared) X(070_02, 80, 80, Rgba, Shared)              \
    X(071_01, 80, 80, Rgba, Shared) X(071_02, 80, 80, Rgba, Shared)              \
    X(072_01, 80, 80, Rgba, Shared) X(072_02, 80, 80, Rgba, Shared)              \
    X(073_01, 80, 80, Rgba, Shared) X(073_02, 80, 80, Rgba, Shared)              \
    X(074_01, 80, 80, Rgba, Shared) X(074_02, 80, 80, Rgba, Shared)              \
    X(075_01, 80, 80, Rgba, Shared) X(075_02, 80, 80, Rgba, Shared)              \
    X(076_01, 80, 80, Rgba, Shared) X(076_02, 80, 80, Rgba, Shared)              \
    X(077_01, 80, 80, Rgba, Shared) X(077_02, 80, 80, Rgba, Shared)              \
    X(078_01, 80, 80, Rgba, Shared) X(078_02, 80, 80, Rgba, Shared)              \
    X(079_01, 80, 80, Rgba, Shared) X(079_02, 80, 80, Rgba, Shared)              \
    X(080_01, 80, 80, Rgba, Shared) X(080_02, 80, 80, Rgba, Shared)              \
    X(081_01, 80, 80, Rgba, Shared) X(081_02, 80, 80, Rgba, Shared)              \
    X(082_01, 80, 80, Rgba, Shared) X(082_02, 80, 80, Rgba, Shared)              \
    X(083_01, 80, 80, Rgba, Shared) X(083_02, 80, 80, Rgba, Shared)              \
    X(084_01, 80, 80, Rgba, Shared) X(084_02, 80, 80, Rgba, Shared)              \
    X(085_01, 80, 80, Rgba, Shared) X(085_02, 80, 80, Rgba, Shared)              \
    X(086_01, 80, 80, Rgba, Shared) X(086_02, 80, 80, Rgba, Shared)              \
    X(087_01, 80, 80, Rgba, Shared) X(087_02, 80, 80, Rgba, Shared)              \
    X(088_01, 80, 80, Rgba, Shared) X(088_02, 80, 80, Rgba, Shared)              \
    X(089_01, 80, 80, Rgba, Shared) X(089_02, 80, 80, Rgba, Shared)              \
    X(090_01, 80, 80, Rgba, Shared) X(090_02, 80, 80, Rgba, Shared)              \
    X(091_01, 80, 80, Rgba, Shared) X(091_02, 80, 80, Rgba, Shared)              \
    X(092_01, 80, 80, Rgba, Shared) X(092_02, 80, 80, Rgba, Shared)              \
    X(093_01, 80, 80, Rgba, Shared) X(093_02, 80, 80, Rgba, Shared)              \
    X(094_01, 80, 80, Rgba, Shared) X(094_02, 80, 80, Rgba, Shared)              \
    X(095_01, 80, 80, Rgba, Shared) X(095_02, 80, 80, Rgba, Shared)              \
    X(096_01, 80, 80, Rgba, Shared) X(096_02, 80, 80, Rgba, Shared)              \
    X(097_01, 80, 80, Rgba, Shared) X(097_02, 80, 80, Rgba, Shared)              \
    X(098_01, 80, 80, Rgba, Shared) X(098_02, 80, 80, Rgba, Shared)              \
    X(099_01, 80, 80, Rgba, Shared) X(099_02, 80, 80, Rgba, Shared)              \
    /* AUTO bright, off, dark */                                                \
    X(101_01, 48, 28, Rgba, Shared) X(101_02, 48, 28, Rgba, Shared)              \
    X(102_01, 48, 28, Rgba, Shared) X(102_02, 48, 28, Rgba, Shared)              \
    X(103_01, 48, 28, Rgba, Shared) X(103_02, 48, 28, Rgba, Shared)              \
    /* beat following (quantize) bright, off, dark */                           \
    X(104_01, 58, 28, Rgba, Shared) X(104_02, 58, 28, Rgba, Shared)              \
    X(105_01, 58, 28, Rgba, Shared) X(105_02, 58, 28, Rgba, Shared)              \
    X(106_01, 58, 28, Rgba, Shared) X(106_02, 58, 28, Rgba, Shared)              \
    /* Isolate FX modes lit / dark; Input and X-PAD routing bright, off, dark */ \
    X(110_01, 46, 26, Rgba, PlatinumOnly) X(110_02, 46, 26, Rgba, PlatinumOnly)  \
    X(112_01, 46, 26, Rgba, Shared) X(112_02, 46, 26, Rgba, Shared)              \
    X(113_01, 46, 26, Rgba, PlatinumOnly) X(113_02, 46, 26, Rgba, PlatinumOnly)  \
    X(115_01, 46, 26, Rgba, Shared) X(115_02, 46, 26, Rgba, Shared)              \
    X(116_01, 46, 26, Rgba, PlatinumOnly) X(116_02, 46, 26, Rgba, PlatinumOnly)  \
    X(118_01, 46, 26, Rgba, Shared) X(118_02, 46, 26, Rgba, Shared)              \
    X(119_01, 46, 26, Rgba, PlatinumOnly) X(119_02, 46, 26, Rgba, PlatinumOnly)  \
    X(121_01, 46, 26, Rgba, Shared) X(121_02, 46, 26, Rgba, Shared)              \
    X(122_01, 46, 26, Rgba, PlatinumOnly) X(122_02, 46, 26, Rgba, PlatinumOnly)  \
    X(123_01, 46, 26, Rgba, PlatinumOnly) X(123_02, 46, 26, Rgba, PlatinumOnly)  \
    X(124_01, 46, 26, Rgba, Shared) X(124_02, 46, 26, Rgba, Shared)              \
    X(125_01, 46, 26, Rgba, PlatinumOnly) X(125_02, 46, 26, Rgba, PlatinumOnly)  \
    X(126_01, 46, 26, Rgba, PlatinumOnly) X(126_02, 46, 26, Rgba, PlatinumOnly)  \
    X(127_01, 46, 26, Rgba, Shared) X(127_02, 46, 26, Rgba, Shared)              \
    /* ROLL and the four sound pads: bright, off, dark */                       \
    X(130_01, 48, 26, Rgba, PlatinumOnly) X(130_02, 48, 26, Rgba, PlatinumOnly)  \
    X(131_01, 48, 26, Rgba, PlatinumOnly) X(131_02, 48, 26, Rgba, PlatinumOnly)  \
    X(132_01, 48, 26, Rgba, Shared) X(132_02, 48, 26, Rgba, Shared)              \
    X(133_01, 48, 26, Rgba, PlatinumOnly) X(133_02, 48, 26, Rgba, PlatinumOnly)  \
    X(134_01, 48, 26, Rgba, PlatinumOnly) X(134_02, 48, 26, Rgba, PlatinumOnly)  \
    X(135_01, 48, 26, Rgba, Shared) X(135_02, 48, 26, Rgba, Shared)              \
    /* 4 BEAT (overdub): bright, off, dark */                                   \
    X(136_01, 28, 26, Rgba, PlatinumOnly) X(136_02, 28, 26, Rgba, PlatinumOnly)  \
    X(137_01, 28, 26, Rgba, PlatinumOnly) X(137_02, 28, 26, Rgba, PlatinumOnly)  \
    X(138_01, 28, 26, Rgba, Shared) X(138_02, 28, 26, Rgba, Shared)              \
    /* HOLD: bright, off, dark */                                               \
    X(139_01, 38, 38, Rgba, WhitePlatinum) X(139_02, 38, 38, Rgba, WhitePlatinum) \
    X(140_01, 38, 38, Rgba, PlatinumOnly) X(140_02, 38, 38, Rgba, PlatinumOnly)  \
    X(141_01, 38, 38, Rgba, Shared) X(141_02, 38, 38, Rgba, Shared)              \
    /* DELETE: bright, off, dark, disabled */                                   \
    X(142_01, 56, 16, Rgba, PlatinumOnly) X(142_02, 56, 16, Rgba, PlatinumOnly)  \
    X(143_01, 56, 16, Rgba, PlatinumOnly) X(143_02, 56, 16, Rgba, PlatinumOnly)  \
    X(144_01, 56, 16, Rgba, Shared) X(144_02, 56, 16, Rgba, Shared)              \
    X(145_01, 56, 16, Rgba, Shared) X(145_02, 56, 16, Rgba, Shared)              \
    /* MUTE: bright, off, dark, disabled */                                     \
    X(146_01, 48, 16, Rgba, PlatinumOnly) X(146_02, 48, 16, Rgba, PlatinumOnly)  \
    X(147_01, 48, 16, Rgba, PlatinumOnly) X(147_02, 48, 16, Rgba, PlatinumOnly)  \
    X(148_01, 48, 16, Rgba, Shared) X(148_02, 48, 16, Rgba, Shared)              \
    X(149_01, 48, 16, Rgba, Shared) X(149_02, 48, 16, Rgba, Shared)              \
    /* Scene LED ring: lower max, lower min, upper max, upper min, off */       \
    X(150, 150, 150, Rgba, Shared)                                               \
    X(151, 150, 150, Rgba, Shared)                                               \
    X(152, 150, 150, Rgba, Shared)                                               \
    X(153, 150, 150, Rgba, Shared)                                               \
    X(154, 150, 150, Rgba, Shared)                                               \
    /* Scene FX label line */                                                   \
    X(161, 100, 35, Rgba, Shared)                                                \
    /* bank LEDs 1 to 4: bright, bright down, off, off down, dark, dark down */ \
    X(180, 21, 16, Rgba, Shared) X(181, 21, 16, Rgba, Shared)                    \
    X(182, 21, 16, Rgba, Shared) X(183, 21, 16, Rgba, Shared)                    \
    X(184, 21, 16, Rgba, Shared) X(185, 21, 16, Rgba, Shared)                    \
    X(186, 21, 16, Rgba, Shared) X(187, 21, 16, Rgba, Shared)                    \
    X(188, 21, 16, Rgba, Shared) X(189, 21, 16, Rgba, Shared)                    \
    X(190, 21, 16, Rgba, Shared) X(191, 21, 16, Rgba, Shared)                    \
    X(192, 21, 16, Rgba, Shared) X(193, 21, 16, Rgba, Shared)                    \
    X(194, 21, 16, Rgba, Shared) X(195, 21, 16, Rgba, Shared)                    \
    X(196, 21, 16, Rgba, Shared) X(197, 21, 16, Rgba, Shared)                    \
    X(198, 21, 16, Rgba, Shared) X(199, 21, 16, Rgba, Shared)                    \
    X(200, 21, 16, Rgba, Shared) X(201, 21, 16, Rgba, Shared)                    \
    X(202, 21, 16, Rgba, Shared) X(203, 21, 16, Rgba, Shared)                    \
    /* bank LEDs 1 to 4 disabled */                                             \
    X(205, 21, 16, Rgba, Shared) X(206, 21, 16, Rgba, Shared)                    \
    X(207, 21, 16, Rgba, Shared) X(208, 21, 16, Rgba, Shared)                    \
    /* LINK OFF on: rest, over, down; off: rest, over, down */                  \
    X(300, 90, 74, Rgba, Shared) X(301, 90, 74, Rgba, Shared)                    \
    X(302, 90, 74, Rgba, Shared) X(305, 90, 74, Rgba, Shared)                    \
    X(306, 90, 74, Rgba, Shared) X(307, 90, 74, Rgba, Shared)                    \
    /* LOAD and SETTINGS: normal, over, down, disabled; CONNECT on, off */      \
    X(310, 112, 95, Rgba, Shared) X(311, 112, 95, Rgba, Shared)                  \
    X(312, 112, 95, Rgba, Shared) X(313, 112, 95, Rgba, Shared)                  \
    X(315, 112, 95, Rgba, Shared) X(316, 112, 95, Rgba, Shared)                  \
    X(317, 112, 95, Rgba, Shared) X(318, 112, 95, Rgba, Shared)                  \
    X(320, 112, 95, Rgba, Shared) X(321, 112, 95, Rgba, Shared)                  \
    /* settings panel picture */                                                \
    X(400, 572, 231, Rgba, Shared)                                               \
    /* default look and settings panel, always taken from the Black set */      \
    X(401, 21, 21, Rgba, Shared) X(402, 21, 21, Rgba, Shared)                    \
    X(405, 67, 17, Rgba, Shared)                                                 \
    X(406, 16, 17, Rgba, Shared) X(407, 16, 17, Rgba, Shared)                    \
    X(408, 16, 17, Rgba, Shared) X(409, 16, 17, Rgba, Shared)                    \
    X(410, 84, 28, Rgba, Shared) X(411, 84, 28, Rgba, Shared)                    \
    X(412, 84, 28, Rgba, Shared)                                                 \
    X(413, 188, 3, Rgba, Shared)

enum class SkinImageFormat { Rgba, Rgb };
enum class SkinImageVariance { Shared, WhitePlatinum, PlatinumOnly };

struct SkinImageInfo
{
    const char* id;       // "061_01"
    const char* fileName; // "VST_061_01.png"
    int width;
    int height;
    SkinImageFormat format;
    SkinImageVariance variance;
};

inline constexpr SkinImageInfo gcSkinImages[] = {
#define TVQ_SKIN_MANIFEST_ROW(id, w, h, fmt, var) \
    { #id, "VST_" #id ".png", w, h, SkinImageFormat::fmt, SkinImageVariance::var },
    TVQ_SKIN_IMAGES(TVQ_SKIN_MANIFEST_ROW)
#undef TVQ_SKIN_MANIFEST_ROW
};

inline constexpr int gcSkinImageCount = int(sizeof(gcSkinImages) / sizeof(gcSkinImages[0]));
