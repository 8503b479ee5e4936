-- The demo's ERP database: a pharmacy on the nfky ERP (MySQL) with 300 goods,
-- their stock, and documents of all four kinds from February to June 2020.
-- Documents dated before the start date 2020-03-01 are retired by setup and
-- never sent. A few goods have a unit outside the unit list, so they are not
-- in the catalogue: sale LS20200150 holds only such goods (retired at the
-- push, nothing sent) and LS20200149 has one such line besides an allowed one.
-- Receipt RK20200039 is of another receipt type and RK20200040 not yet
-- approved: neither is ever sent.
--
-- Load into an empty database:  mariadb DBNAME < demo-data.sql
-- Rows are generated from MariaDB's sequence tables (seq_1_to_N), so the
-- same file always gives the same database.
SET NAMES utf8mb4;

create table t_bas_manufacturer (
  Id int primary key,
  ManufacturerName varchar(100)
) default charset=utf8mb4;

create table t_bas_code (
  ItemCode varchar(20) primary key,
  ParentCode varchar(20),
  cdname varchar(50),
  cdclass varchar(20)
) default charset=utf8mb4;

create table t_bas_goods (
  id int primary key,
  goodscode varchar(50),
  GoodsName varchar(100),
  commonname varchar(100),
  specification varchar(100),
  Manufacturer int,
  standardUnit varchar(20),
  splitcount int,
  key ix_goods_code (goodscode)
) default charset=utf8mb4;

create table t_warehouse_inventory (
  id int auto_increment primary key,
  goodsId int,
  standardUnitCount decimal(18,4),
  splitUnit varchar(20),
  splitCount int,
  splitUnitCount decimal(18,4),
  key ix_inventory_goods (goodsId)
) default charset=utf8mb4;

create table t_warehouse_instore (
  id int primary key,
  BillNo varchar(50),
  createDt datetime,
  instoreType varchar(20),
  bizStateFlag int,
  key ix_instore_billno (BillNo)
) default charset=utf8mb4;

create table t_warehouse_instore_details (
  id int auto_increment primary key,
  instoreId int,
  sno int,
  GoodsId int,
  standardunitcount decimal(18,4),
  price decimal(18,4),
  BatchNo varchar(50),
  ManufactureDt datetime,
  ValidityDt datetime,
  bizStateflag int,
  key ix_instore_details_doc (instoreId)
) default charset=utf8mb4;

create table t_warehouse_outstore (
  id int primary key,
  BillNo varchar(50),
  createDt datetime,
  outstoreType varchar(20),
  bizStateFlag int,
  key ix_outstore_billno (BillNo)
) default charset=utf8mb4;

create table t_warehouse_outstore_details (
  id int auto_increment primary key,
  outstoreId int,
  sno int,
  GoodsId int,
  standardunitcount decimal(18,4),
  price decimal(18,4),
  BatchNo varchar(50),
  ManufactureDt datetime,
  ValidityDt datetime,
  bizStateflag int,
  key ix_outstore_details_doc (outstoreId)
) default charset=utf8mb4;

create table t_retail_order (
  id int primary key,
  billNo varchar(50),
  createdt datetime,
  status char(1),
  totalamount decimal(18,2),
  discountAmount decimal(18,2),
  factamount decimal(18,2),
  key ix_retail_billno (billNo)
) default charset=utf8mb4;

create table t_retail_order_detail (
  id int auto_increment primary key,
  retailOrderId int,
  sno int,
  GoodsId int,
  IsSplit char(1),
  UseUnitCount decimal(18,4),
  UnitPrice decimal(18,4),
  TotalAmount decimal(18,2),
  discountAmount decimal(18,2),
  factAmount decimal(18,2),
  BatchNo varchar(50),
  ManufactureDt datetime,
  ValidityDt datetime,
  status char(1),
  key ix_retail_detail_doc (retailOrderId)
) default charset=utf8mb4;

create table t_retail_specialtydrugs (
  id int auto_increment primary key,
  retailorderid int,
  PurchaseMedicinesPerson varchar(50),
  PurchaseMedicinesPersontel varchar(50),
  PurchaseMedicinesPersonSex varchar(10),
  PurchaseMedicinesPersonAge varchar(10),
  key ix_specialtydrugs_order (retailorderid)
) default charset=utf8mb4;

-- Manufacturers (invented names).
insert into t_bas_manufacturer (Id, ManufacturerName) values
  (1, '华康制药有限公司'), (2, '仁济药业股份有限公司'), (3, '东方医药集团有限公司'),
  (4, '长青制药厂'), (5, '恒安药业有限公司'), (6, '金山制药有限公司'),
  (7, '百草堂药业有限公司'), (8, '青松制药股份有限公司'), (9, '瑞丰药业有限公司'),
  (10, '泰和制药有限公司'), (11, '国安药业集团有限公司'), (12, '康宁制药有限公司'),
  (13, '天元药业有限公司'), (14, '永春制药厂'), (15, '福瑞堂药业有限公司'),
  (16, '安济生物制药有限公司'), (17, '南山中药饮片有限公司'), (18, '海润药业股份有限公司'),
  (19, '宏达医药科技有限公司'), (20, '德仁堂制药有限公司');

-- Code lists: the unit list ('UNIT') and one code outside it.
insert into t_bas_code (ItemCode, ParentCode, cdname, cdclass) values
  ('UNIT', '', '单位', 'unit'),
  ('U01', 'UNIT', '盒', ''), ('U02', 'UNIT', '瓶', ''), ('U03', 'UNIT', '支', ''),
  ('U04', 'UNIT', '袋', ''), ('U05', 'UNIT', '板', ''),
  ('P01', 'PACK', '件', '');

-- Goods 1..300: thirty ingredients in ten dosage forms; every tenth has no
-- trade name, so the catalogue shows the common name.
insert into t_bas_goods (id, goodscode, GoodsName, commonname, specification, Manufacturer, standardUnit, splitcount)
select g.seq,
       concat('YP', lpad(g.seq, 5, '0')),
       if(g.seq % 10 = 0, null, concat(ELT(g.i, '阿莫西林', '头孢克肟', '布洛芬', '对乙酰氨基酚', '阿奇霉素',
         '左氧氟沙星', '奥美拉唑', '二甲双胍', '硝苯地平', '氨氯地平', '阿托伐他汀钙', '辛伐他汀', '氯雷他定',
         '西替利嗪', '蒙脱石', '维生素C', '维生素B6', '葡萄糖酸钙', '复方甘草', '板蓝根', '感冒清热', '小儿感冒',
         '六味地黄', '藿香正气', '双黄连', '银翘解毒', '牛黄解毒', '三七伤药', '红霉素', '甲硝唑'),
         ELT(g.f, '片', '胶囊', '颗粒', '口服液', '软膏', '滴眼液', '糖浆', '缓释片', '分散片', '丸'))),
       concat(ELT(g.i, '阿莫西林', '头孢克肟', '布洛芬', '对乙酰氨基酚', '阿奇霉素',
         '左氧氟沙星', '奥美拉唑', '二甲双胍', '硝苯地平', '氨氯地平', '阿托伐他汀钙', '辛伐他汀', '氯雷他定',
         '西替利嗪', '蒙脱石', '维生素C', '维生素B6', '葡萄糖酸钙', '复方甘草', '板蓝根', '感冒清热', '小儿感冒',
         '六味地黄', '藿香正气', '双黄连', '银翘解毒', '牛黄解毒', '三七伤药', '红霉素', '甲硝唑'),
         ELT(g.f, '片', '胶囊', '颗粒', '口服液', '软膏', '滴眼液', '糖浆', '缓释片', '分散片', '丸')),
       ELT(g.f, '0.25g*24片', '0.25g*24粒', '10g*10袋', '10ml*10支', '10g', '5ml', '100ml', '0.5g*12片',
         '0.1g*20片', '6g*10袋'),
       1 + (g.seq * 7) % 20,
       ELT(g.f, 'U01', 'U01', 'U01', 'U01', 'U03', 'U02', 'U02', 'U05', 'U01', 'U04'),
       ELT(g.f, 24, 24, 10, 10, 1, 1, 1, 12, 20, 10)
from (select seq, 1 + (seq - 1) % 30 as i, 1 + ((seq - 1) div 30) % 10 as f from seq_1_to_300) g;

-- Goods 301..304: packed goods whose unit is outside the unit list.
insert into t_bas_goods (id, goodscode, GoodsName, commonname, specification, Manufacturer, standardUnit, splitcount)
values (301, 'ZP00301', '医用口罩（赠品）', '医用口罩', '10只', 3, 'P01', 1),
       (302, 'ZP00302', '体温计（赠品）', '体温计', '1支', 5, 'P01', 1),
       (303, 'ZP00303', '棉签（赠品）', '棉签', '100支', 7, 'P01', 1),
       (304, 'ZP00304', '创可贴（赠品）', '创可贴', '20片', 9, 'P01', 1);

-- Stock: most goods in whole packs, goods sold by the piece partly in pieces.
insert into t_warehouse_inventory (goodsId, standardUnitCount, splitUnit, splitCount, splitUnitCount)
select g.id, (g.id * 37) % 200,
       if(g.splitcount > 1 and g.id % 3 = 0, '片', ''),
       if(g.splitcount > 1 and g.id % 3 = 0, g.splitcount, 0),
       if(g.splitcount > 1 and g.id % 3 = 0, g.id % g.splitcount, 0)
from t_bas_goods g where g.id % 13 <> 0;

-- Receipts: one every 70 hours from 2020-02-01; the first nine are before
-- the start date.
insert into t_warehouse_instore (id, BillNo, createDt, instoreType, bizStateFlag)
select seq, concat('RK2020', lpad(seq, 4, '0')), timestampadd(hour, seq * 70, '2020-02-01 08:30:00'),
       if(seq = 39, '10013002', '10013001'), if(seq = 40, 1, 3)
from seq_1_to_40;

insert into t_warehouse_instore_details (instoreId, sno, GoodsId, standardunitcount, price, BatchNo,
                                         ManufactureDt, ValidityDt, bizStateflag)
select d.id, s.seq, g.id, 10 * (1 + (d.id + s.seq) % 6), 2 + (g.id * 13) % 60 + 0.5,
       concat('B', date_format(d.createDt, '%y%m'), lpad(g.id, 3, '0')),
       timestampadd(month, -6, date(d.createDt)), timestampadd(month, 30, date(d.createDt)), d.bizStateFlag
from t_warehouse_instore d
join seq_1_to_5 s on s.seq <= 1 + d.id % 5
join t_bas_goods g on g.id = 1 + (d.id * 17 + s.seq * 31) % 300;

-- Returns to suppliers: twelve, the first two before the start date.
insert into t_warehouse_outstore (id, BillNo, createDt, outstoreType, bizStateFlag)
select seq, concat('CK2020', lpad(seq, 4, '0')), timestampadd(hour, seq * 230, '2020-02-01 14:00:00'),
       '10013003', 3
from seq_1_to_12;

insert into t_warehouse_outstore_details (outstoreId, sno, GoodsId, standardunitcount, price, BatchNo,
                                          ManufactureDt, ValidityDt, bizStateflag)
select d.id, s.seq, g.id, 1 + (d.id + s.seq) % 5, 2 + (g.id * 13) % 60 + 0.5,
       concat('B2001', lpad(g.id, 3, '0')), null, timestampadd(month, 24, date(d.createDt)), 3
from t_warehouse_outstore d
join seq_1_to_3 s on s.seq <= 1 + d.id % 3
join t_bas_goods g on g.id = 1 + (d.id * 23 + s.seq * 7) % 300;

-- Retail: 150 sales from 2020-02-15 (the first 19 before the start date)
-- and twelve returns (ids 151..162, the first two before it).
insert into t_retail_order (id, billNo, createdt, status, totalamount, discountAmount, factamount)
select seq, concat('LS2020', lpad(seq, 4, '0')), timestampadd(minute, seq * 1100, '2020-02-15 08:00:00'),
       'A', 0, 0, 0
from seq_1_to_150;

insert into t_retail_order (id, billNo, createdt, status, totalamount, discountAmount, factamount)
select 150 + seq, concat('TH2020', lpad(seq, 4, '0')), timestampadd(hour, seq * 220, '2020-02-10 16:00:00'),
       'T', 0, 0, 0
from seq_1_to_12;

-- Lines: one to four per document; every fifth line of goods sold by the
-- piece is sold in pieces (IsSplit 'T', price per piece).
insert into t_retail_order_detail (retailOrderId, sno, GoodsId, IsSplit, UseUnitCount, UnitPrice, TotalAmount,
                                   discountAmount, factAmount, BatchNo, ManufactureDt, ValidityDt, status)
select x.oid, x.sno, x.gid, x.split, x.cnt, x.price, round(x.cnt * x.price, 2), x.disc,
       round(x.cnt * x.price, 2) - x.disc, concat('B', lpad(x.gid, 3, '0'), 'X'),
       if(x.sno = 1, '2019-10-01 00:00:00', null), '2022-09-30 00:00:00', x.status
from (
  select o.id as oid, s.seq as sno, g.id as gid, o.status,
         if(g.splitcount > 1 and (o.id + s.seq) % 5 = 0, 'T', 'F') as split,
         if(g.splitcount > 1 and (o.id + s.seq) % 5 = 0, g.splitcount div 2, 1 + (o.id * s.seq) % 3) as cnt,
         round(if(g.splitcount > 1 and (o.id + s.seq) % 5 = 0, (3 + (g.id * 13) % 60) / g.splitcount,
                  3 + (g.id * 13) % 60), 2) as price,
         if(o.id % 7 = 0 and s.seq = 1, 1, 0) as disc
  from t_retail_order o
  join seq_1_to_4 s on s.seq <= 1 + o.id % 4
  join t_bas_goods g on g.id = 1 + (o.id * 11 + s.seq * 43) % 300
  where o.id not in (149, 150)
) x;

-- Sale 149: an allowed line and a line of goods outside the catalogue;
-- sale 150: goods outside the catalogue only.
insert into t_retail_order_detail (retailOrderId, sno, GoodsId, IsSplit, UseUnitCount, UnitPrice, TotalAmount,
                                   discountAmount, factAmount, BatchNo, ManufactureDt, ValidityDt, status)
values (149, 1, 16, 'F', 2, 12.50, 25.00, 0, 25.00, 'B016X', null, '2022-09-30 00:00:00', 'A'),
       (149, 2, 301, 'F', 1, 0, 0, 0, 0, '', null, null, 'A'),
       (150, 1, 302, 'F', 1, 0, 0, 0, 0, '', null, null, 'A'),
       (150, 2, 303, 'F', 2, 0, 0, 0, 0, '', null, null, 'A');

update t_retail_order o
join (select retailOrderId, sum(TotalAmount) t, sum(discountAmount) d, sum(factAmount) f
      from t_retail_order_detail group by retailOrderId) x on x.retailOrderId = o.id
set o.totalamount = x.t, o.discountAmount = x.d, o.factamount = x.f;

-- Buyers of prescription goods, recorded for every fourth sale.
insert into t_retail_specialtydrugs (retailorderid, PurchaseMedicinesPerson, PurchaseMedicinesPersontel,
                                     PurchaseMedicinesPersonSex, PurchaseMedicinesPersonAge)
select o.id, ELT(1 + o.id % 8, '张伟', '王芳', '李娜', '刘洋', '陈静', '杨磊', '赵敏', '黄强'),
       concat('1380000', lpad(o.id, 4, '0')), ELT(1 + o.id % 3, '男', '女', ''),
       if(o.id % 5 = 0, null, 20 + o.id % 50)
from t_retail_order o where o.status = 'A' and o.id % 4 = 0;
