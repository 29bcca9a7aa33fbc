#pragma once
// Every numbered image the skin uses, with the size of the control it skins in
// device-independent pixels.

#include <vector>

#include "controls/skin_layout.h"

namespace zeb::test {

struct expected_image {
    int number;
    int width;
    int height;
};

inline std::vector<expected_image> AllSkinImages() {
    std::vector<expected_image> all{{skin::kBackgroundImage, 1024, 768},
                                    {skin::kIdleImage, 320, 240}};
    for (const auto& b : skin::kButtons) {
        for (int n : {b.normal, b.hover, b.disabled, b.pressed}) {
            all.push_back({n, b.rect.width, b.rect.height});
        }
    }
    for (const auto& s : skin::kSliders) {
        all.push_back({s.channel, s.rect.width, s.rect.height});
        all.push_back({s.channel_active, s.rect.width, s.rect.height});
        all.push_back({s.thumb, skin::kThumbWidth, skin::kThumbHeight});
        all.push_back({s.thumb_active, skin::kThumbWidth, skin::kThumbHeight});
    }
    return all;
}

}  // namespace zeb::test
