# File-name dates, EXIF date texts, the MP4 box walk and the file-kind and scan rules.
kavilo_fuzz(cekim_tarihi_fuzz cekim_tarihi_fuzz.cpp indeks/cekim_tarihi_bicim.cpp indeks/dosya_turleri.cpp)
