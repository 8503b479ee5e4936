// A small database shaped like the nfky ERP's, with a few documents around
// the start date, on the private MariaDB server.
#pragma once

#include <string>
#include <vector>

#include "db/OdbcDatabase.h"
#include "support/MariaDb.h"

namespace tavelo::testing {

// Creates the tables the nfky adapter reads, with only the columns it uses. The list is built once
// and returned by reference, and it must run before NfkyRows.
inline const std::vector<std::string>& NfkySchema() {
  static const std::vector<std::string> statements = {
      "create table t_bas_manufacturer (Id int primary key, ManufacturerName varchar(100))",
      "create table t_bas_code (ItemCode varchar(20), ParentCode varchar(20), cdname varchar(50), cdclass varchar(20))",
      "create table t_bas_goods (id int primary key, goodscode varchar(50), GoodsName varchar(100), "
      "commonname varchar(100), specification varchar(100), Manufacturer int, standardUnit varchar(20), "
      "splitcount int)",
      "create table t_warehouse_inventory (goodsId int, standardUnitCount decimal(18,4), splitUnit varchar(20), "
      "splitCount int, splitUnitCount decimal(18,4))",
      "create table t_warehouse_instore (id int primary key, BillNo varchar(50), createDt datetime, "
      "instoreType varchar(20), bizStateFlag int)",
      "create table t_warehouse_outstore (id int primary key, BillNo varchar(50), createDt datetime, "
      "outstoreType varchar(20), bizStateFlag int)",
      "create table t_warehouse_instore_details (instoreId int, sno int, GoodsId int, standardunitcount "
      "decimal(18,4), price decimal(18,4), BatchNo varchar(50), ManufactureDt datetime, ValidityDt datetime, "
      "bizStateflag int)",
      "create table t_warehouse_outstore_details (outstoreId int, sno int, GoodsId int, standardunitcount "
      "decimal(18,4), price decimal(18,4), BatchNo varchar(50), ManufactureDt datetime, ValidityDt datetime, "
      "bizStateflag int)",
      "create table t_retail_order (id int primary key, billNo varchar(50), createdt datetime, status char(1), "
      "totalamount decimal(18,2), discountAmount decimal(18,2), factamount decimal(18,2))",
      "create table t_retail_order_detail (retailOrderId int, sno int, GoodsId int, IsSplit char(1), UseUnitCount "
      "decimal(18,4), UnitPrice decimal(18,4), TotalAmount decimal(18,2), discountAmount decimal(18,2), factAmount "
      "decimal(18,2), BatchNo varchar(50), ManufactureDt datetime, ValidityDt datetime, status char(1))",
      "create table t_retail_specialtydrugs (retailorderid int, PurchaseMedicinesPerson varchar(50), "
      "PurchaseMedicinesPersontel varchar(50), PurchaseMedicinesPersonSex varchar(10), PurchaseMedicinesPersonAge "
      "varchar(10))",
  };
  return statements;
}

// Goods 1..3 have a unit and a manufacturer; goods 4 has a unit code outside
// the unit list and goods 5 an unknown manufacturer, so the catalogue leaves
// them out. Goods 2 is sold in splits of 12.
inline const std::vector<std::string>& NfkyRows() {
  static const std::vector<std::string> statements = {
      "insert into t_bas_manufacturer values (1, '华北制药'), (2, 'O''Brien \\\\ Pharma')",
      "insert into t_bas_code values ('UNIT', '', '单位', 'unit'), ('U01', 'UNIT', '盒', ''), "
      "('U02', 'UNIT', '瓶', ''), ('X01', 'OTHER', '件', '')",
      "insert into t_bas_goods values (1, 'G001', '阿莫西林胶囊', '阿莫西林', '0.25g*24', 1, 'U01', 1), "
      "(2, 'G002', NULL, '布洛芬', '0.2g*12', 2, 'U02', 12), "
      "(3, 'G''3\\\\', '维C''s', NULL, '100片', 1, 'U01', NULL), "
      "(4, 'G004', '无单位', '无单位', '', 1, 'X01', 1), (5, 'G005', '无厂家', '无厂家', '', 9, 'U01', 1)",
      "insert into t_warehouse_inventory values (1, 2, '', 0, 0), (1, 3, NULL, NULL, NULL), (2, 2, '粒', 4, 2), "
      "(2, 1, '粒', 0, 5), (3, 7, NULL, NULL, NULL)",
      // Receipts: 101 before the start date, 102 on it, 103 another type, 104 not approved, 105 a quote and a
      // backslash in its number.
      "insert into t_warehouse_instore values (101, 'RK101', '2020-02-29 23:59:59', '10013001', 3), "
      "(102, 'RK102', '2020-03-01 00:00:00', '10013001', 3), (103, 'RK103', '2020-04-01 08:00:00', '10013002', 3), "
      "(104, 'RK104', '2020-04-01 09:00:00', '10013001', 1), (105, 'RK''105\\\\', '2020-04-02 10:30:00', "
      "'10013001', 3)",
      "insert into t_warehouse_instore_details values (102, 1, 1, 10, 2.5, 'B1', '2020-01-01 00:00:00', "
      "'2022-01-01 00:00:00', 3), (102, 2, 2, 4, 6, 'B2', NULL, '2021-06-30 00:00:00', 3), "
      "(102, 3, 1, 1, 1, 'B3', NULL, NULL, 1), (105, NULL, 3, 2, 3, 'B''4', NULL, NULL, 3)",
      "insert into t_warehouse_outstore values (201, 'CK201', '2019-12-31 10:00:00', '10013003', 3), "
      "(202, 'CK202', '2020-03-05 10:00:00', '10013003', 3)",
      "insert into t_warehouse_outstore_details values (202, 1, 1, 3, 2.5, 'B1', NULL, NULL, 3)",
      // Retail: 301 a sale before the start date, 302 a sale after, 303 a return after, 304 a return before.
      "insert into t_retail_order values (301, 'LS301', '2020-02-29 12:00:00', 'A', 10, 0, 10), "
      "(302, 'LS302', '2020-03-02 09:15:00', 'A', 30, 2, 28), (303, 'LS303', '2020-03-03 10:00:00', 'T', 5, 0, 5), "
      "(304, 'LS304', '2020-01-10 10:00:00', 'T', 5, 0, 5)",
      "insert into t_retail_order_detail values (302, 1, 1, 'F', 2, 10, 20, 1, 19, 'B1', NULL, "
      "'2022-01-01 00:00:00', 'A'), (302, 2, 2, 'T', 6, 1.5, 9, 1, 8, 'B2', '2020-01-02 00:00:00', NULL, 'A'), "
      "(302, 3, 3, 'F', 1, 1, 1, 0, 1, 'B3', NULL, NULL, 'A'), "
      "(303, 1, 1, 'F', 1, 5, 5, 0, 5, 'B1', NULL, NULL, 'T')",
      "insert into t_retail_specialtydrugs values (302, '张三', '13800000000', '男', '45'), "
      "(303, 'O''Neil', '', '', NULL)",
  };
  return statements;
}

inline void RunAll(db::Database& database, const std::vector<std::string>& statements) {
  // Runs the statements one at a time in the order given, so the schema comes before the rows.
  for (const auto& s : statements) database.Execute(s);
}

}  // namespace tavelo::testing
