# The manifest of a mask pack from others, over arbitrary bytes.
kavilo_fuzz(maske_manifest_fuzz maske_manifest_fuzz.cpp turev/maske_manifest.cpp)
