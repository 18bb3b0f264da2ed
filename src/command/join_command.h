/*
 * join_command.h -- the interactive join command.
 *
 * Each pass: pick curves and edges (left highlighted), enter the joining
 * tolerance, set the undo mark "Join Curve", order the picks end to end, copy
 * them into a host object list and have the host join them (join type 2). A
 * successful pass keeps its curve and its mark and asks again. The command
 * ends when nothing is picked, the tolerance dialog answers back or cancel
 * (1 or 2), or a join fails; a failed join shows the host's message and loses
 * its mark. Every pass and every way out releases the highlight, the tag array
 * and the list, in that order.
 */
#ifndef JOIN_CURVE_JOIN_COMMAND_H
#define JOIN_CURVE_JOIN_COMMAND_H

/* Prompt of the selection dialog. */
#define JOIN_SELECT_PROMPT "Select curves or edges to join."
/* Name of the undo mark of each join. */
#define JOIN_UNDO_MARK_NAME "Join Curve"
/* The host's join type for the command's joins. */
#define JOIN_TYPE 2

/* Runs the command until it ends. Returns 0. */
int run_join_command(void);

#endif /* JOIN_CURVE_JOIN_COMMAND_H */
