/*
 * Finds a page file by scanning the built-in table for an exact path.
 */
#include "assets.h"

namespace lpc810web {

extern const Asset kAssets[];
extern const unsigned kAssetCount;

const Asset *findAsset(std::string_view target) {
    // Without a '?', find gives npos and the whole target is kept.
    std::string_view path = target.substr(0, target.find('?'));
    for (unsigned i = 0; i < kAssetCount; ++i)
        if (kAssets[i].path == path)
            return &kAssets[i];
    return nullptr;
}

} // namespace lpc810web
