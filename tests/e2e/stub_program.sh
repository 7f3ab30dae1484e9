#!/bin/sh
# Stands in for the program: records the folder it was started in.
pwd > started-here.txt
