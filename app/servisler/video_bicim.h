#pragma once

// The output format of a video save, as the save-target dialog offers it and the video
// edit job writes it: as it is, SD (480p) or a GIF. One definition for the camera's save
// and the edit recipe.

namespace kavilo {

enum class VideoBicim { normal, sd, gif };

} // namespace kavilo
