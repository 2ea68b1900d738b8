// The keyed image list of the pop-up's icons.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/types.h"

namespace ql {

class ImageList {
public:
    void Add(std::u16string key, Bitmap picture) { images_.emplace_back(std::move(key), std::move(picture)); }
    // The picture of the image with this key (exact match); error 35601
    // "Element not found" otherwise.
    const Bitmap& Picture(std::u16string_view key) const {
        for (const auto& [k, bitmap] : images_)
            if (k == key) return bitmap;
        throw AutomationError(35601, u"Element not found");
    }
    std::size_t Count() const { return images_.size(); }

private:
    std::vector<std::pair<std::u16string, Bitmap>> images_;
};

}  // namespace ql
