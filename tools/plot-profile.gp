# Plots a lumo-profile CSV file (--csv) as stacked milliseconds per phase
# against the beat: gnuplot -e "csv='in.csv'; png='out.png'" tools/plot-profile.gp
# Columns: 1 frame, 2 beat, 3 time_callbacks, 4 render_engine, 5 pass_apply,
# 6 pass_apply_gl, 7 render_gl, 8 gpu_wait, 9 render_total, 10 present_swap,
# 11 read_back, 12 encode, 13 write, 14 engine, 15 frame, 16 gl_calls.
set datafile separator ','
set terminal pngcairo size 1400,640 font 'sans,11'
set output png
set title 'lumo-profile: where a capture frame of the example production goes (1920 x 1080, llvmpipe, 2 cores)' offset 0,1
set xlabel 'beat'
set ylabel 'ms per frame'
set key outside right top vertical
set grid ytics
set xrange [0:*]
set yrange [0:*]
set xtics 8
set style fill solid 0.85 noborder
set tmargin 4

# The example production's sections (examples/demo/README.md).
do for [cut in "16 40 56 80"] {
    set arrow from cut, graph 0 to cut, graph 1 nohead dashtype 2 lc rgb '#555555' front
}
set label 'Ink' at 8, graph 1.03 center
set label 'Garden' at 28, graph 1.03 center
set label 'Focus' at 48, graph 1.03 center
set label 'Monitor' at 68, graph 1.03 center
set label 'Finale' at 92, graph 1.03 center

# Each band is drawn down to the x axis, largest sum first, so the one below
# covers it up to its own top.
engine(c) = column(14)
gl(c) = engine(c) + column(7)
gpu(c) = gl(c) + column(8)
present(c) = gpu(c) + column(10)
readback(c) = present(c) + column(11)
encode(c) = readback(c) + column(12)

plot csv skip 1 using 2:(encode(0)) with filledcurves x1 lc rgb '#8fbcd4' title 'JPEG encode', \
     ''  skip 1 using 2:(readback(0)) with filledcurves x1 lc rgb '#4a7fa7' title 'read-back', \
     ''  skip 1 using 2:(present(0)) with filledcurves x1 lc rgb '#b7d89a' title 'present + swap', \
     ''  skip 1 using 2:(gpu(0)) with filledcurves x1 lc rgb '#e8a15d' title 'GPU wait (glFinish)', \
     ''  skip 1 using 2:(gl(0)) with filledcurves x1 lc rgb '#c8553d' title 'inside GL calls', \
     ''  skip 1 using 2:(engine(0)) with filledcurves x1 lc rgb '#222222' title 'engine CPU'
