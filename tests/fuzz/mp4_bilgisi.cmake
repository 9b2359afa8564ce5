# The MP4 reader's box walk and movie-header parse over arbitrary bytes.
kavilo_fuzz(mp4_bilgisi_fuzz mp4_bilgisi_fuzz.cpp indeks/mp4_bilgisi.cpp)
