#!/usr/bin/env python3
"""How black the blurred fill of a reframed video is, from its crop path and the video.

    /usr/bin/python3 bench/fill_black.py <crop path.json> <output video>

Over the frames whose view is placed inside the output (the path's frames with "output"): the
share of the fill's pixels (the output outside that placement) whose luma is at most 20 (black,
also after the fill's darkening), and the same share of the output's top and bottom 8 rows. A
film's bars in the fill show as black bands along those rows; dark pictures count as well, so
compare with the same shots made without bars. Needs numpy and OpenCV (python3-opencv).
"""
import json
import sys

import cv2
import numpy as np


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    frames = json.load(open(sys.argv[1]))['frames']
    video = cv2.VideoCapture(sys.argv[2])
    black = total = edge_black = edge_total = placed = 0
    for frame in frames:
        ok, picture = video.read()
        if not ok:
            break
        if 'output' not in frame:
            continue
        placed += 1
        luma = cv2.cvtColor(picture, cv2.COLOR_BGR2GRAY)
        fill = np.ones(luma.shape, bool)
        o = frame['output']
        fill[o['y']:o['y'] + o['height'], o['x']:o['x'] + o['width']] = False
        black += int(((luma <= 20) & fill).sum())
        total += int(fill.sum())
        edges = np.concatenate([luma[:8], luma[-8:]])
        edge_black += int((edges <= 20).sum())
        edge_total += edges.size
    print('%s: %d placed frames, fill black %.1f %%, top and bottom 8 rows black %.1f %%'
          % (sys.argv[2], placed, 100 * black / max(total, 1), 100 * edge_black / max(edge_total, 1)))


if __name__ == '__main__':
    main()
