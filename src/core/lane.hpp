#pragma once
// Which line a piece of work stands in where it waits for a shared resource (a pool's
// workers, the local OCR engine). The first lane is for what a user watches for (a
// screenshot's text): it goes before everything queued in the other lane, which holds work
// started in bulk (dropped or pasted images).

namespace ql {

enum class Lane { queued, first };

}  // namespace ql
