// What the program entry and the interpreter call in the engines, builders, delivery and
// database services, reached through this one table so that tests can put recording fakes in
// their place. It starts out holding the real functions; a test that changes it restores it
// with reset_command_services().
#pragma once

#include <cstdio>
#include <string_view>

#include "core/input.h"
#include "services/schedule.h"

struct CommandServices {
    // --- called by the interpreter and by the program entry
    int (*process_query_list)(INPUT*, int member);
    int (*disconnect_DB)(INPUT*);
    int (*parsePresentationPar)(INPUT*, std::string_view name, std::string_view params, char** members, int count,
                                std::string_view folder, std::string_view login);
    int (*parse_car)(INPUT*, char** argv, int argc, int member, std::string_view folder);
    int (*parse_par)(INPUT*, char** argv, int argc, int member, std::string_view folder, int force_pdf);
    int (*set_java_path)(FILE*, std::string_view folder, std::string_view language);
    int (*gen_image_chart)(INPUT*, File& script, std::string_view folder, std::string_view name);

    // --- called by the interpreter at the end of a block
    int (*process_report_list)(INPUT*, int member);
    int (*master_detail_report)(INPUT*, int member);
    int (*process_drill_report)(INPUT*, int member);
    int (*process_drill_to_style)(INPUT*, int member);
    int (*check_substyle)(INPUT*);
    int (*build_cache_data)(INPUT*);
    int (*process_drill_chart)(INPUT*, int member);
    int (*process_chart_list)(INPUT*, int member);
    int (*prepare_image_data)(INPUT*);
    int (*process_cube)(INPUT*, int member);
    int (*process_crosstab)(INPUT*, int member);
    int (*process_compound)(INPUT*, char** members, int count, std::string_view folder, std::string_view login);
    int (*process_frame)(INPUT*, std::string_view folder, std::string_view login);
    int (*process_procedure)(INPUT*, std::string_view name, int password_field, std::string_view login, int member);
    int (*parse_sp)(INPUT*, std::string_view path, std::string_view login, int member);
    int (*build_html_runtime_form)(INPUT*, std::string_view deflist, std::string_view login, int member, int mode);
    int (*execute_plsql_block)(INPUT*, std::string_view call, int kind);
    int (*execute_temporary_table)(INPUT*, std::string_view statement, std::string_view name);
    int (*create_dir)(INPUT*);
    int (*set_frame_button)(INPUT*, std::string_view member_name, int member);
    int (*call_scheduler)(INPUT*, ScheduleRequest*, std::string_view text);
    int (*get_schedule)(INPUT*);
    int (*del_schedule)(INPUT*, std::string_view job);
    // The user-management commands: 0 when the call ends, 1 when the interpreter reads on.
    int (*um_command)(INPUT*, std::string_view keyword, std::string_view line);

    // --- called by the program entry
    int (*oci_connect)(INPUT*, unsigned char* hda, std::string_view login);
    int (*UMconnect)(INPUT*);
    int (*send_result)(INPUT*);
    int (*save_parameter)(INPUT*, std::string_view text);
    int (*parse_car_img)(INPUT*, char** argv, int argc, int member, std::string_view folder);
    int (*parse_img)(INPUT*, std::string_view name, int member);
    int (*get_command)(INPUT*, std::string_view path, int force_pdf);
    int (*send_mail)(INPUT*, std::string_view recipients);
};

CommandServices& command_services();
void reset_command_services();
