# 7-Zip's technical listing of an archive from others, over arbitrary bytes.
kavilo_fuzz(arsiv_slt_fuzz arsiv_slt_fuzz.cpp turev/arsiv_bicim.cpp)
